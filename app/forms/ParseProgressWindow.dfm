object UniForm4: TUniForm4
  Left = 0
  Top = 0
  ClientWidth = 420
  ClientHeight = 150
  BorderStyle = bsDialog
  Caption = '岚鹊初始化'
  FormStyle = fsStayOnTop
  Position = poDesktopCenter
  object UniLabel1: TUniLabel
    Left = 20
    Top = 16
    Width = 380
    Height = 16
    Caption = '根据资源数量,解析可能需要数十秒,请耐心等待......'
  end
  object UniLabel2: TUniLabel
    Left = 20
    Top = 40
    Width = 380
    Height = 16
    Caption = '正在从服务器获取相关数据......'
  end
  object UniLabel3: TUniLabel
    Left = 20
    Top = 64
    Width = 380
    Height = 16
    Caption = '当前代理设置:'
  end
  object UniProgressBar1: TUniProgressBar
    Left = 20
    Top = 88
    Width = 380
    Height = 16
    Position = 30
  end
  object UniButton1: TUniButton
    Left = 310
    Top = 114
    Width = 90
    Height = 26
    Caption = '取消'
    OnClick = UniButton1Click
  end
end
