object UniForm1: TUniForm1
  Left = 0
  Top = 0
  Width = 900
  Height = 600
  Caption = '岚鹊 Dirizaz v0.4.7 正式版'
  Position = poScreenCenter
  OnCreate = UniFormCreate
end
