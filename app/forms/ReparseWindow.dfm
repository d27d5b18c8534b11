object UniForm17: TUniForm17
  Left = 0
  Top = 0
  ClientWidth = 440
  ClientHeight = 126
  BorderStyle = bsDialog
  Caption = '重新解析'
  FormStyle = fsStayOnTop
  Position = poMainFormCenter
  OnClose = UniFormClose
  object UniLabel1: TUniLabel
    Left = 20
    Top = 16
    Width = 400
    Height = 16
    Caption = '根据资源数量,解析可能需要数十秒或更长时间,请耐心等待......'
  end
  object UniLabel2: TUniLabel
    Left = 20
    Top = 40
    Width = 400
    Height = 16
    Caption = '正在从服务器获取相关数据......'
  end
  object UniProgressBar1: TUniProgressBar
    Left = 20
    Top = 64
    Width = 400
    Height = 16
    Position = 30
  end
  object UniButton1: TUniButton
    Left = 330
    Top = 90
    Width = 90
    Height = 26
    Caption = '取消'
    OnClick = UniButton1Click
  end
end
