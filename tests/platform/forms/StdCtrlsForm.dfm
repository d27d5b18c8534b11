// The standard controls with their properties set by name.
object StdCtrlsForm1: TStdCtrlsForm
  Left = 0
  Top = 0
  Width = 400
  Height = 300
  Caption = 'standard controls'
  object Combo1: TComboBox
    Left = 8
    Top = 8
    Style = csDropDownList
    Items.Strings = (
      '一'
      '二'
      '三')
    ItemIndex = 1
  end
  object Check1: TCheckBox
    Left = 8
    Top = 40
    Caption = '选中'
    Checked = True
    OnClick = Check1Click
  end
  object Spin1: TSpinEdit
    Left = 8
    Top = 70
    MaxValue = 5
    MinValue = 1
    Value = 3
  end
  object Label1: TLabel
    Left = 8
    Top = 100
    Caption = '&Name'
    FocusControl = Edit1
  end
  object Edit1: TEdit
    Left = 60
    Top = 100
    PasswordChar = '#'
  end
  object Panel1: TPanel
    Left = 200
    Top = 8
    BevelOuter = bvLowered
    object Button1: TButton
      Left = 4
      Top = 4
      Caption = 'OK'
      Default = True
    end
  end
  object Speed1: TSpeedButton
    Left = 200
    Top = 80
    Flat = True
    Layout = blGlyphTop
  end
  object Bit1: TBitBtn
    Left = 200
    Top = 120
    Caption = '&Save'
    Margin = 2
  end
end
