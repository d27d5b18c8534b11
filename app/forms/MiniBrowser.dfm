object UniForm15: TUniForm15
  Left = 0
  Top = 0
  ClientWidth = 800
  ClientHeight = 560
  Caption = '岚鹊 Brinmoor 简化版'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  OnClose = UniFormClose
  object UniPanel1: TUniPanel
    Left = 0
    Top = 0
    Width = 800
    Height = 32
    Align = alTop
    BevelOuter = bvNone
    object UniSpeedButton1: TUniSpeedButton
      Left = 4
      Top = 4
      Width = 64
      Height = 24
      Caption = '后退'
      OnClick = UniSpeedButton1Click
    end
    object UniSpeedButton2: TUniSpeedButton
      Left = 72
      Top = 4
      Width = 64
      Height = 24
      Caption = '前进'
      OnClick = UniSpeedButton2Click
    end
    object UniSpeedButton3: TUniSpeedButton
      Left = 140
      Top = 4
      Width = 64
      Height = 24
      Caption = '刷新'
      OnClick = UniSpeedButton3Click
    end
    object UniSpeedButton5: TUniSpeedButton
      Left = 208
      Top = 4
      Width = 64
      Height = 24
      Caption = '关闭'
      OnClick = UniSpeedButton5Click
    end
  end
  object HostedBrowser1: THostedBrowser
    Left = 0
    Top = 32
    Width = 800
    Height = 528
    Align = alClient
    OnTitleChange = HostedBrowser1TitleChange
    OnNewWindow2 = HostedBrowser1NewWindow2
  end
  object HostedBrowser2: THostedBrowser
    Left = 0
    Top = 0
    Width = 10
    Height = 10
    Visible = False
    OnBeforeNavigate2 = HostedBrowser2BeforeNavigate2
  end
end
