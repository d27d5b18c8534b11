// The main window: the tool bar, the settings panel with the proxy panel,
// the three task lists and the guide page, the message log and the status
// bar; the pop-up menus of the lists and of the notification-area icon.
object UniForm1: TUniForm1
  Left = 0
  Top = 0
  Width = 900
  Height = 600
  Caption = '岚鹊 Dirizaz v0.4.7 正式版'
  Position = poScreenCenter
  KeyPreview = True
  OnCreate = UniFormCreate
  OnClose = UniFormClose
  OnCloseQuery = UniFormCloseQuery
  OnKeyDown = UniFormKeyDown
  OnResize = UniFormResize
  object UniPanel1: TUniPanel
    Left = 0
    Top = 0
    Width = 884
    Height = 76
    Align = alTop
    BevelOuter = bvNone
    object UniBitBtn29: TUniBitBtn
      Left = 8
      Top = 6
      Width = 84
      Height = 30
      Caption = '新建任务 '
      OnClick = UniBitBtn29Click
    end
    object UniBitBtn1: TUniBitBtn
      Left = 96
      Top = 6
      Width = 84
      Height = 30
      Caption = '全部开始 '
      OnClick = UniBitBtn1Click
    end
    object UniBitBtn2: TUniBitBtn
      Left = 184
      Top = 6
      Width = 84
      Height = 30
      Caption = '全部暂停 '
      OnClick = UniBitBtn2Click
    end
    object UniBitBtn3: TUniBitBtn
      Left = 272
      Top = 6
      Width = 84
      Height = 30
      Caption = '开始下载 '
      OnClick = UniBitBtn3Click
    end
    object UniBitBtn4: TUniBitBtn
      Left = 360
      Top = 6
      Width = 84
      Height = 30
      Caption = '暂停下载 '
      OnClick = UniBitBtn4Click
    end
    object UniBitBtn10: TUniBitBtn
      Left = 448
      Top = 6
      Width = 84
      Height = 30
      Caption = '删除选中 '
      OnClick = UniBitBtn10Click
    end
    object UniBitBtn11: TUniBitBtn
      Left = 536
      Top = 6
      Width = 84
      Height = 30
      Caption = '代理设置 '
      OnClick = UniBitBtn11Click
    end
    object UniSpeedButton1: TUniSpeedButton
      Left = 624
      Top = 6
      Width = 100
      Height = 30
      Caption = '新建下载任务'
      Visible = False
      OnClick = UniBitBtn29Click
    end
    object UniBitBtn6: TUniBitBtn
      Left = 8
      Top = 40
      Width = 56
      Height = 30
      Caption = '全选 '
      OnClick = UniBitBtn6Click
    end
    object UniBitBtn7: TUniBitBtn
      Left = 68
      Top = 40
      Width = 56
      Height = 30
      Caption = '反选 '
      OnClick = UniBitBtn7Click
    end
    object UniBitBtn20: TUniBitBtn
      Left = 128
      Top = 40
      Width = 104
      Height = 30
      Caption = '显示更多设置 '
      OnClick = UniBitBtn20Click
    end
    object UniBitBtn21: TUniBitBtn
      Left = 236
      Top = 40
      Width = 120
      Height = 30
      Caption = '岚鹊转换(简易版) '
      OnClick = UniBitBtn8Click
    end
    object UniBitBtn22: TUniBitBtn
      Left = 360
      Top = 40
      Width = 120
      Height = 30
      Caption = '岚鹊合并(简易版) '
      OnClick = UniBitBtn13Click
    end
    object UniBitBtn23: TUniBitBtn
      Left = 484
      Top = 40
      Width = 120
      Height = 30
      Caption = '岚鹊合并(独立版) '
      OnClick = UniBitBtn15Click
    end
    object UniBitBtn27: TUniBitBtn
      Left = 608
      Top = 40
      Width = 120
      Height = 30
      Caption = '岚鹊转换(独立版) '
      OnClick = UniBitBtn27Click
    end
    object UniLabel2: TUniLabel
      Left = 682
      Top = 12
      Width = 60
      Height = 17
      AutoSize = False
      Caption = '欢迎访问:'
    end
    object UniSpeedButton2: TUniSpeedButton
      Left = 758
      Top = 8
      Width = 96
      Height = 24
      Cursor = crHandPoint
      Caption = '岚鹊官方网站'
      OnClick = UniSpeedButton2Click
    end
    object UniSpeedButton4: TUniSpeedButton
      Left = 758
      Top = 44
      Width = 96
      Height = 24
      Cursor = crHandPoint
      Caption = '岚鹊官方微博'
      OnClick = UniSpeedButton4Click
    end
  end
  object UniPanel4: TUniPanel
    Left = 0
    Top = 76
    Width = 884
    Height = 112
    Align = alTop
    BevelOuter = bvNone
    Visible = False
    object UniLabel3: TUniLabel
      Left = 8
      Top = 12
      Caption = '同时下载任务数:'
    end
    object SpinEdit1: TSpinEdit
      Left = 104
      Top = 8
      Width = 48
      Height = 22
      MaxValue = 5
      MinValue = 1
      Value = 5
      OnChange = SpinEdit1Change
    end
    object UniLabel4: TUniLabel
      Left = 168
      Top = 12
      Caption = '限速(K/s):'
    end
    object UniComboBox1: TUniComboBox
      Left = 232
      Top = 8
      Width = 80
      Height = 22
      Style = csDropDownList
      Items.Strings = (
        '无限制'
        '3000'
        '2000'
        '1000'
        '800'
        '500'
        '400'
        '300'
        '250'
        '200'
        '180'
        '150'
        '128'
        '120'
        '110'
        '100'
        '90'
        '80'
        '70'
        '60'
        '50'
        '40'
        '30'
        '20'
        '10')
      ItemIndex = 0
      OnSelect = UniComboBox1Select
    end
    object UniLabel5: TUniLabel
      Left = 328
      Top = 12
      Caption = '缓存(MB):'
    end
    object SpinEdit2: TSpinEdit
      Left = 388
      Top = 8
      Width = 48
      Height = 22
      MaxValue = 5
      MinValue = 0
      Value = 2
    end
    object UniSpeedButton3: TUniSpeedButton
      Left = 452
      Top = 8
      Width = 80
      Height = 22
      Caption = '检查更新...'
      OnClick = UniSpeedButton3Click
    end
    object UniCheckBox1: TUniCheckBox
      Left = 8
      Top = 40
      Width = 140
      Height = 20
      Caption = '下载完毕自动关机'
    end
    object UniCheckBox3: TUniCheckBox
      Left = 156
      Top = 40
      Width = 160
      Height = 20
      Caption = '启用下载成功声音提示'
    end
    object UniCheckBox5: TUniCheckBox
      Left = 324
      Top = 40
      Width = 100
      Height = 20
      Caption = '退出时提示'
      Checked = True
    end
    object UniCheckBox4: TUniCheckBox
      Left = 8
      Top = 68
      Width = 140
      Height = 20
      Caption = '自动合并分段视频'
      OnClick = UniCheckBox4Click
    end
    object UniCheckBox2: TUniCheckBox
      Left = 156
      Top = 68
      Width = 160
      Height = 20
      Caption = '合并后删除原文件'
      Enabled = False
    end
    object Panel1: TUniPanel
      Left = 540
      Top = 2
      Width = 336
      Height = 106
      BevelOuter = bvLowered
      object UniCheckBox6: TUniCheckBox
        Left = 8
        Top = 6
        Width = 90
        Height = 20
        Caption = '禁用代理'
        OnClick = UniCheckBox6Click
      end
      object UniCheckBox7: TUniCheckBox
        Left = 104
        Top = 6
        Width = 140
        Height = 20
        Caption = 'SOCKS5代理(测试)'
      end
      object UniLabel8: TUniLabel
        Left = 8
        Top = 34
        Caption = '代理地址:'
      end
      object UniEdit1: TUniEdit
        Left = 68
        Top = 30
        Width = 112
        Height = 22
      end
      object UniLabel9: TUniLabel
        Left = 190
        Top = 34
        Caption = '代理端口:'
      end
      object UniEdit2: TUniEdit
        Left = 250
        Top = 30
        Width = 76
        Height = 22
      end
      object UniLabel10: TUniLabel
        Left = 8
        Top = 60
        Caption = '用户名:'
      end
      object UniEdit3: TUniEdit
        Left = 68
        Top = 56
        Width = 112
        Height = 22
      end
      object UniLabel11: TUniLabel
        Left = 190
        Top = 60
        Caption = '密码:'
      end
      object UniEdit4: TUniEdit
        Left = 250
        Top = 56
        Width = 76
        Height = 22
        PasswordChar = '*'
      end
      object UniButton1: TUniButton
        Left = 68
        Top = 80
        Width = 70
        Height = 22
        Caption = '保存'
        OnClick = UniButton1Click
      end
      object UniButton2: TUniButton
        Left = 146
        Top = 80
        Width = 90
        Height = 22
        Caption = '使用IE代理'
        OnClick = UniButton2Click
      end
    end
  end
  object UniPanel5: TUniPanel
    Left = 0
    Top = 500
    Width = 884
    Height = 22
    Align = alBottom
    BevelOuter = bvNone
    object UniPanel7: TUniPanel
      Left = 0
      Top = 0
      Width = 90
      Height = 22
      Align = alLeft
      Cursor = crHandPoint
      BevelOuter = bvNone
      Caption = '显示消息'
      OnClick = UniPanel7Click
    end
  end
  object UniPanel6: TUniPanel
    Left = 0
    Top = 380
    Width = 884
    Height = 120
    Align = alBottom
    BevelOuter = bvNone
    object UniListView1: TUniListView
      Left = 0
      Top = 0
      Width = 884
      Height = 120
      Align = alClient
      Columns = <
        item
          Caption = '时间'
          Width = 80
        end
        item
          Caption = '消息'
          Width = 760
        end>
      GridLines = True
      ReadOnly = True
      RowSelect = True
      ViewStyle = vsReport
      OnChange = UniListView1Change
      OnCustomDrawItem = UniListView1CustomDrawItem
    end
  end
  object StatusBar1: TUniStatusBar
    Left = 0
    Top = 522
    Width = 884
    Height = 20
    Panels = <
      item
        Width = 500
      end
      item
        Width = 200
      end>
  end
  object UniPageControl3: TUniPageControl
    Left = 0
    Top = 188
    Width = 884
    Height = 312
    ActivePage = TabSheet1
    Align = alClient
    OnChange = UniPageControl3Change
    object TabSheet1: TUniTabSheet
      Caption = '正在下载'
      object ListView1: TUniListView
        Left = 0
        Top = 0
        Width = 876
        Height = 280
        Align = alClient
        Checkboxes = True
        Columns = <
          item
            Caption = 'ID'
            Width = 64
          end
          item
            Caption = '名称'
            Width = 226
          end
          item
            Caption = '来源'
            Width = 60
          end
          item
            Caption = '大小'
            Width = 70
          end
          item
            Caption = '已完成'
            Width = 70
          end
          item
            Caption = '百分比'
            Width = 56
          end
          item
            Caption = '下载速度'
            Width = 72
          end
          item
            Caption = '下载地址'
            Width = 160
          end
          item
            Caption = '状态'
            Width = 60
          end
          item
            Caption = 'ID'
            Width = 0
          end>
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        PopupMenu = PopupMenu1
        ViewStyle = vsReport
        OnDblClick = ListView1DblClick
        OnKeyDown = ListView1KeyDown
      end
    end
    object TabSheet2: TUniTabSheet
      Caption = '已下载'
      object UniListView2: TUniListView
        Left = 0
        Top = 0
        Width = 876
        Height = 280
        Align = alClient
        Checkboxes = True
        Columns = <
          item
            Caption = 'ID'
            Width = 64
          end
          item
            Caption = '名称'
            Width = 226
          end
          item
            Caption = '来源'
            Width = 60
          end
          item
            Caption = '大小'
            Width = 70
          end
          item
            Caption = '已完成'
            Width = 70
          end
          item
            Caption = '百分比'
            Width = 56
          end
          item
            Caption = '下载速度'
            Width = 72
          end
          item
            Caption = '下载地址'
            Width = 160
          end
          item
            Caption = '状态'
            Width = 60
          end
          item
            Caption = 'ID'
            Width = 0
          end>
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        PopupMenu = PopupMenu2
        ViewStyle = vsReport
        OnDblClick = UniListView2DblClick
        OnKeyDown = UniListView2KeyDown
      end
    end
    object TabSheet3: TUniTabSheet
      Caption = '垃圾箱'
      object UniPanel2: TUniPanel
        Left = 0
        Top = 0
        Width = 876
        Height = 36
        Align = alTop
        BevelOuter = bvNone
        object UniBitBtn26: TUniBitBtn
          Left = 4
          Top = 4
          Width = 84
          Height = 28
          Caption = '重新下载 '
          OnClick = UniBitBtn26Click
        end
        object UniBitBtn24: TUniBitBtn
          Left = 92
          Top = 4
          Width = 84
          Height = 28
          Caption = '删除选中 '
          OnClick = N22Click
        end
        object UniBitBtn25: TUniBitBtn
          Left = 180
          Top = 4
          Width = 84
          Height = 28
          Caption = '清空全部 '
          OnClick = UniBitBtn25Click
        end
      end
      object UniListView3: TUniListView
        Left = 0
        Top = 0
        Width = 876
        Height = 280
        Align = alClient
        Checkboxes = True
        Columns = <
          item
            Caption = 'ID'
            Width = 64
          end
          item
            Caption = '名称'
            Width = 226
          end
          item
            Caption = '来源'
            Width = 60
          end
          item
            Caption = '大小'
            Width = 70
          end
          item
            Caption = '已完成'
            Width = 70
          end
          item
            Caption = '百分比'
            Width = 56
          end
          item
            Caption = '下载速度'
            Width = 72
          end
          item
            Caption = '下载地址'
            Width = 160
          end
          item
            Caption = '状态'
            Width = 60
          end
          item
            Caption = 'ID'
            Width = 0
          end>
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        PopupMenu = PopupMenu3
        ViewStyle = vsReport
        OnKeyDown = UniListView3KeyDown
      end
    end
    object TabSheet4: TUniTabSheet
      Caption = '翻墙教程'
      object WebBrowser1: TWebBrowser
        Left = 0
        Top = 0
        Width = 876
        Height = 284
        Align = alClient
      end
    end
  end
  object PopupMenu1: TUniPopupMenu
    object N3: TUniMenuItem
      Caption = '开始下载'
      OnClick = UniBitBtn3Click
    end
    object N4: TUniMenuItem
      Caption = '暂停下载'
      OnClick = UniBitBtn4Click
    end
    object N5: TUniMenuItem
      Caption = '播放'
      Visible = False
      OnClick = N5Click
    end
    object N26: TUniMenuItem
      Caption = '重新下载'
      OnClick = N26Click
    end
    object N9: TUniMenuItem
      Caption = '重新解析'
      OnClick = UniBitBtn5Click
    end
    object N6: TUniMenuItem
      Caption = '-'
    end
    object N8: TUniMenuItem
      Caption = '删除该任务'
      OnClick = UniBitBtn10Click
    end
    object N16: TUniMenuItem
      Caption = '删除全部任务'
      OnClick = N16Click
    end
    object N12: TUniMenuItem
      Caption = '-'
    end
    object N10: TUniMenuItem
      Caption = '打开文件所在目录'
      OnClick = N10Click
    end
    object N11: TUniMenuItem
      Caption = '复制地址到剪贴板'
      OnClick = N11Click
    end
    object N17: TUniMenuItem
      Caption = '预览该视频'
      OnClick = N17Click
    end
    object N13: TUniMenuItem
      Caption = '用百度搜索'
      OnClick = N13Click
    end
    object N14: TUniMenuItem
      Caption = '用谷歌搜索'
      OnClick = N14Click
    end
    object N23: TUniMenuItem
      Caption = '-'
    end
    object N55: TUniMenuItem
      Caption = '全选'
      OnClick = N55Click
    end
  end
  object PopupMenu2: TUniPopupMenu
    object N18: TUniMenuItem
      Caption = '播放'
      OnClick = N18Click
    end
    object N20: TUniMenuItem
      Caption = '打开文件所在目录'
      OnClick = N20Click
    end
    object N19: TUniMenuItem
      Caption = '删除该任务'
      OnClick = N19Click
    end
  end
  object PopupMenu3: TUniPopupMenu
    object N21: TUniMenuItem
      Caption = '重新下载'
      OnClick = UniBitBtn26Click
    end
    object N22: TUniMenuItem
      Caption = '删除任务'
      OnClick = N22Click
    end
    object N24: TUniMenuItem
      Caption = '删除全部任务'
      OnClick = N24Click
    end
  end
  object PopupMenu4: TUniPopupMenu
    object N1: TUniMenuItem
      Caption = '显示主界面'
      OnClick = N1Click
    end
    object kestr1: TUniMenuItem
      Caption = '访问kestr网站'
      OnClick = kestr1Click
    end
    object N25: TUniMenuItem
      Caption = '-'
    end
    object N7: TUniMenuItem
      Caption = '退出'
      OnClick = N7Click
    end
  end
  object PopupMenu5: TUniPopupMenu
    object N2: TUniMenuItem
      Caption = '显示窗口'
      OnClick = N1Click
    end
    object Kestr2: TUniMenuItem
      Caption = '访问Kestr主页'
      OnClick = kestr1Click
    end
    object N27: TUniMenuItem
      Caption = '-'
    end
    object N15: TUniMenuItem
      Caption = '退出'
      OnClick = N7Click
    end
  end
  object TrayIcon1: TTrayIcon
    IconVisible = True
    PopupMenu = PopupMenu4
    MinimizeToTray = True
    OnClick = TrayIcon1Click
    OnMinimizeToTray = TrayIcon1MinimizeToTray
  end
  object SkinData1: TSkinData
    Active = True
    DisableTag = 99
    SkinControls = [xcMainMenu, xcPopupMenu, xcToolbar, xcControlbar, xcCombo, xcCheckBox, xcRadioButton, xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpin, xcPanel, xcGroupBox, xcStatusBar, xcTab, xcTrackBar, xcSystemMenu]
    Options = [xoPreview, xoToolbarBK]
    SkinFormtype = sfMainform
    MenuUpdate = True
    MenuMerge = False
    // The skin package, packed from tools/skin/kestr by the build.
    SkinStream = {@kestr.skn}
  end
end
