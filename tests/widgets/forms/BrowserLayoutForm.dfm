// A small browser window: a visible browser and a hidden one that takes the
// pages which ask for a new window.
object BrowserLayoutForm: TBrowserLayoutForm
  Left = 30
  Top = 30
  ClientWidth = 400
  ClientHeight = 300
  Caption = '浏览器'
  object HostedBrowser1: THostedBrowser
    Left = 0
    Top = 0
    Width = 400
    Height = 300
    Align = alClient
    Silent = False
    DialogBoxes.NewCaption = '岚鹊'
    DisabledPopupMenuItems = [rcsViewSource, rcsProperties]
    VisualEffects.TextSize = 3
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
