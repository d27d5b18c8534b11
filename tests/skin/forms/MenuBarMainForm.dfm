object MenuBarMainForm: TMenuBarMainForm
  Left = 20
  Top = 20
  Width = 200
  Height = 150
  Caption = 'Main'
end
