object UniForm13: TUniForm13
  Left = 0
  Top = 0
  ClientWidth = 300
  ClientHeight = 130
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu]
  Caption = '岚鹊自动关机'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  OnClose = UniFormClose
  object UniLabel1: TUniLabel
    Left = 24
    Top = 20
    Width = 252
    Height = 16
    Caption = '计划的下载任务已经全部完成'
  end
  object UniLabel2: TUniLabel
    Left = 24
    Top = 48
    Width = 252
    Height = 16
    Caption = '系统将在X秒后自动关机'
  end
  object UniButton1: TUniButton
    Left = 100
    Top = 84
    Width = 100
    Height = 28
    Caption = '取消关机'
    OnClick = UniButton1Click
  end
  object Timer1: TTimer
    Enabled = False
    OnTimer = Timer1Timer
  end
end
