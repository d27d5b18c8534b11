// The main window's tray icon as the program's layout has it.
object TrayTestForm1: TTrayTestForm
  Caption = 'tray'
  object TrayIcon1: TTrayIcon
    CycleIcons = True
    CycleInterval = 0
    Hint = '岚鹊 - 下载'
    IconVisible = True
    IconIndex = 0
    PopupMenu = PopupMenu1
    MinimizeToTray = True
    OnClick = TrayIcon1Click
    OnStartup = TrayIcon1Startup
  end
  object PopupMenu1: TPopupMenu
    object Show1: TMenuItem
      Caption = 'show'
      Default = True
    end
  end
end
