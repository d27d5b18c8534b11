object UniForm6: TUniForm6
  Left = 0
  Top = 0
  ClientWidth = 340
  ClientHeight = 250
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu]
  Caption = '代理设置'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  OnActivate = UniFormActivate
  object UniCheckBox1: TUniCheckBox
    Left = 20
    Top = 16
    Width = 120
    Height = 18
    Caption = '禁用代理设置'
    Checked = True
    OnClick = UniCheckBox1Click
  end
  object UniCheckBox2: TUniCheckBox
    Left = 146
    Top = 16
    Width = 186
    Height = 18
    Caption = '启用SOCKS5代理  (测试)'
    Enabled = False
  end
  object UniLabel1: TUniLabel
    Left = 20
    Top = 52
    Width = 80
    Height = 16
    Caption = '代理服务器:'
    Enabled = False
  end
  object UniEdit1: TUniEdit
    Left = 110
    Top = 48
    Width = 210
    Height = 22
    Enabled = False
  end
  object UniLabel2: TUniLabel
    Left = 20
    Top = 84
    Width = 80
    Height = 16
    Caption = '代理端口:'
    Enabled = False
  end
  object UniEdit2: TUniEdit
    Left = 110
    Top = 80
    Width = 80
    Height = 22
    Enabled = False
  end
  object UniLabel3: TUniLabel
    Left = 20
    Top = 116
    Width = 80
    Height = 16
    Caption = '用户名:'
    Enabled = False
  end
  object UniEdit3: TUniEdit
    Left = 110
    Top = 112
    Width = 210
    Height = 22
    Enabled = False
  end
  object UniLabel4: TUniLabel
    Left = 20
    Top = 148
    Width = 80
    Height = 16
    Caption = '密码:'
    Enabled = False
  end
  object UniEdit4: TUniEdit
    Left = 110
    Top = 144
    Width = 210
    Height = 22
    Enabled = False
    PasswordChar = '*'
  end
  object UniButton1: TUniButton
    Left = 20
    Top = 200
    Width = 90
    Height = 28
    Caption = '保存设置'
    OnClick = UniButton1Click
  end
  object UniButton2: TUniButton
    Left = 125
    Top = 200
    Width = 90
    Height = 28
    Caption = '关闭'
    OnClick = UniButton2Click
  end
  object UniButton3: TUniButton
    Left = 230
    Top = 200
    Width = 90
    Height = 28
    Caption = '使用IE代理'
    OnClick = UniButton3Click
  end
end
