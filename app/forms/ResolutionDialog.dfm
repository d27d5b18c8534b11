object UniForm19: TUniForm19
  Left = 0
  Top = 0
  ClientWidth = 440
  ClientHeight = 150
  BorderStyle = bsDialog
  Caption = '请选择分辨率'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  object UniLabel1: TUniLabel
    Left = 16
    Top = 16
    Width = 408
    Height = 16
    Caption = '该视频提供了多种分辨率,请选择一个:'
  end
  object UniLabel2: TUniLabel
    Left = 16
    Top = 46
    Width = 72
    Height = 16
    Caption = '视频名称:'
  end
  object UniEdit1: TUniEdit
    Left = 92
    Top = 42
    Width = 332
    Height = 22
    TabOrder = 0
  end
  object UniComboBox1: TUniComboBox
    Left = 16
    Top = 76
    Width = 408
    Height = 22
    Style = csDropDownList
    TabOrder = 1
  end
  object UniSpeedButton1: TUniSpeedButton
    Left = 16
    Top = 112
    Width = 96
    Height = 28
    Caption = '复制地址'
    OnClick = UniSpeedButton1Click
  end
  object UniButton1: TUniButton
    Left = 324
    Top = 112
    Width = 100
    Height = 28
    Caption = '开始下载'
    Default = True
    TabOrder = 2
    OnClick = UniButton1Click
  end
end
