// A form for the forms tests: nested controls, tab order, an active
// control and a creation handler.
object FormsTestForm: TFormsTestForm
  Left = 10
  Top = 20
  ClientWidth = 300
  ClientHeight = 200
  Caption = '布局窗体 ✓'
  BorderStyle = bsSingle
  ActiveControl = Panel2
  OnCreate = FormCreate
  object Panel1: TTestPanel
    Left = 8
    Top = 8
    Width = 120
    Height = 40
    Caption = 'first'
    TabOrder = 1
    TabStop = True
  end
  object Panel2: TTestPanel
    Height = 30
    Align = alBottom
    Caption = 'second'
    TabOrder = 0
    TabStop = True
  end
end
