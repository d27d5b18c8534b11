object UniForm8: TUniForm8
  Left = 0
  Top = 0
  ClientWidth = 520
  ClientHeight = 262
  BorderStyle = bsDialog
  Caption = '添加新任务'
  FormStyle = fsStayOnTop
  Position = poMainFormCenter
  OnCreate = UniFormCreate
  OnActivate = UniFormActivate
  object UniLabel1: TUniLabel
    Left = 16
    Top = 20
    Width = 72
    Height = 16
    Caption = '页面地址:'
  end
  object UniEdit1: TUniEdit
    Left = 92
    Top = 16
    Width = 340
    Height = 22
    TabOrder = 0
  end
  object UniButton4: TUniButton
    Left = 440
    Top = 14
    Width = 64
    Height = 26
    Caption = '清空'
    TabOrder = 1
    OnClick = UniButton4Click
  end
  object UniLabel2: TUniLabel
    Left = 16
    Top = 56
    Width = 72
    Height = 16
    Caption = '储存位置:'
  end
  object UniComboBox1: TUniComboBox
    Left = 92
    Top = 52
    Width = 340
    Height = 22
    TabOrder = 2
    Text = 'C:\KDownload\'
    Items.Strings = (
      'C:\KDownload\'
      'D:\KDownload\'
      'E:\KDownload\'
      'F:\KDownload\')
    OnChange = UniComboBox1Change
  end
  object UniButton1: TUniButton
    Left = 440
    Top = 50
    Width = 64
    Height = 26
    Caption = '浏览'
    TabOrder = 3
    OnClick = UniButton1Click
  end
  object UniLabel3: TUniLabel
    Left = 92
    Top = 80
    Width = 340
    Height = 16
    Caption = '剩余空间:'
  end
  object UniCheckBox1: TUniCheckBox
    Left = 16
    Top = 108
    Width = 240
    Height = 18
    Caption = '添加任务后立即开始下载'
    Checked = True
    TabOrder = 4
  end
  object UniCheckBox2: TUniCheckBox
    Left = 264
    Top = 108
    Width = 240
    Height = 18
    Caption = '自动创建目录'
    TabOrder = 5
  end
  object UniCheckBox4: TUniCheckBox
    Left = 16
    Top = 134
    Width = 240
    Height = 18
    Caption = '使用ID作为文件名前缀'
    Checked = True
    TabOrder = 6
  end
  object UniCheckBox6: TUniCheckBox
    Left = 264
    Top = 134
    Width = 240
    Height = 18
    Caption = '使用来源作为文件名前缀'
    Checked = True
    TabOrder = 7
  end
  object UniLabel5: TUniLabel
    Left = 16
    Top = 164
    Width = 488
    Height = 16
    Caption = '当前代理:'
  end
  object UniLabel4: TUniLabel
    Left = 16
    Top = 192
    Width = 260
    Height = 16
    Caption = '下载土豆,优酷等80+个网站的视频请访问'
  end
  object UniSpeedButton2: TUniSpeedButton
    Left = 280
    Top = 188
    Width = 120
    Height = 24
    Caption = '岚鹊主页'
    Flat = True
    OnClick = UniSpeedButton2Click
  end
  object UniButton2: TUniButton
    Left = 320
    Top = 224
    Width = 88
    Height = 28
    Caption = '确定'
    Default = True
    TabOrder = 8
    OnClick = UniButton2Click
  end
  object UniButton3: TUniButton
    Left = 416
    Top = 224
    Width = 88
    Height = 28
    Caption = '取消'
    Cancel = True
    TabOrder = 9
    OnClick = UniButton3Click
  end
end
