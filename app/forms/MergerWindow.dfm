object UniForm7: TUniForm7
  Left = 0
  Top = 0
  ClientWidth = 780
  ClientHeight = 500
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = '岚鹊合并(简易版) for pilo'
  FormStyle = fsStayOnTop
  Position = poMainFormCenter
  OnClose = UniFormClose
  OnCreate = UniFormCreate
  object UniPageControl1: TUniPageControl
    Left = 8
    Top = 8
    Width = 764
    Height = 350
    ActivePage = TabSheet1
    object TabSheet1: TUniTabSheet
      Caption = '已下载的文件 (FLV/MP4)'
      object ListView1: TListView
        Left = 8
        Top = 8
        Width = 560
        Height = 300
        Checkboxes = True
        GridLines = True
        HideSelection = False
        ReadOnly = True
        RowSelect = True
        ViewStyle = vsReport
        Columns = <
          item
            Caption = 'ID'
            Width = 60
          end
          item
            Caption = '名称'
            Width = 220
          end
          item
            Caption = '来源'
            Width = 90
          end
          item
            Caption = '组名'
            Width = 90
          end
          item
            Caption = '路径'
            Width = 0
          end
          item
            Caption = '播放网页'
            Width = 200
          end
          item
            Caption = '格式'
            Width = 0
          end
        >
      end
      object UniBitBtn1: TUniBitBtn
        Left = 580
        Top = 8
        Width = 170
        Height = 30
        Caption = '开始智能合并'
        OnClick = UniBitBtn1Click
      end
      object UniBitBtn2: TUniBitBtn
        Left = 580
        Top = 46
        Width = 170
        Height = 30
        Caption = '打开保存合并的目录'
        OnClick = UniBitBtn2Click
      end
      object UniBitBtn6: TUniBitBtn
        Left = 580
        Top = 84
        Width = 170
        Height = 30
        Caption = '我想导入文件'
      end
      object UniGroupBox1: TUniGroupBox
        Left = 580
        Top = 130
        Width = 170
        Height = 178
        Caption = '说明'
        object UniLabel3: TUniLabel
          Left = 8
          Top = 20
          Width = 154
          Height = 70
          AutoSize = False
          WordWrap = True
          Caption = '智能合并功能将会自动把组名和播放页面地址相同的文件合并为一个文件(推荐使用)'
        end
        object UniLabel4: TUniLabel
          Left = 8
          Top = 96
          Width = 154
          Height = 70
          AutoSize = False
          WordWrap = True
          Caption = '合并文件将保存在下载文件所在文件夹内,您可以在该目录里找到合并后的视频文件.'
        end
      end
    end
    object TabSheet2: TUniTabSheet
      Caption = '已转换的文件 (FLV/MP4)'
      object UniListView1: TUniListView
        Left = 8
        Top = 8
        Width = 560
        Height = 300
        Checkboxes = True
        GridLines = True
        HideSelection = False
        ReadOnly = True
        RowSelect = True
        ViewStyle = vsReport
        Columns = <
          item
            Caption = 'ID'
            Width = 60
          end
          item
            Caption = '名称'
            Width = 220
          end
          item
            Caption = '来源'
            Width = 90
          end
          item
            Caption = '组名'
            Width = 90
          end
          item
            Caption = '路径'
            Width = 0
          end
          item
            Caption = '播放网页'
            Width = 200
          end
          item
            Caption = '格式'
            Width = 0
          end
        >
      end
      object UniBitBtn3: TUniBitBtn
        Left = 580
        Top = 8
        Width = 170
        Height = 30
        Caption = '开始智能合并'
        OnClick = UniBitBtn3Click
      end
      object UniBitBtn4: TUniBitBtn
        Left = 580
        Top = 46
        Width = 170
        Height = 30
        Caption = '打开保存合并的目录'
        OnClick = UniBitBtn2Click
      end
      object UniBitBtn5: TUniBitBtn
        Left = 580
        Top = 84
        Width = 170
        Height = 30
        Caption = '我想导入文件'
      end
      object UniGroupBox2: TUniGroupBox
        Left = 580
        Top = 130
        Width = 170
        Height = 178
        Caption = '说明'
        object UniLabel5: TUniLabel
          Left = 8
          Top = 20
          Width = 154
          Height = 70
          AutoSize = False
          WordWrap = True
          Caption = '智能合并功能将会自动把组名和播放页面地址相同的文件合并为一个文件(推荐使用)'
        end
        object UniLabel6: TUniLabel
          Left = 8
          Top = 96
          Width = 154
          Height = 70
          AutoSize = False
          WordWrap = True
          Caption = '合并文件将保存在下载文件所在文件夹内,您可以在该目录里找到合并后的视频文件.'
        end
      end
    end
    object TabSheet3: TUniTabSheet
      Caption = '关于'
      object UniLabel7: TUniLabel
        Left = 24
        Top = 40
        Width = 300
        Height = 16
        Caption = 'For Pilo'
      end
      object UniLabel8: TUniLabel
        Left = 24
        Top = 72
        Width = 400
        Height = 16
        Caption = '凡是人民需要的,就是我们乐于奉送的 !'
      end
      object UniLabel9: TUniLabel
        Left = 24
        Top = 104
        Width = 400
        Height = 16
        Caption = '—— 岚鹊'
      end
    end
  end
  object UniCheckBox1: TUniCheckBox
    Left = 8
    Top = 366
    Width = 160
    Height = 18
    Caption = '忽略已合并视频'
  end
  object UniLabel10: TUniLabel
    Left = 180
    Top = 368
    Width = 500
    Height = 16
    Caption = '提示: 合并后的文件将保存在该下载文件所在的文件夹内'
  end
  object ProgressBar1: TProgressBar
    Left = 8
    Top = 396
    Width = 660
    Height = 18
  end
  object UniButton1: TUniButton
    Left = 684
    Top = 390
    Width = 88
    Height = 30
    Caption = '取消'
    Enabled = False
    OnClick = UniButton1Click
  end
  object Label2: TLabel
    Left = 8
    Top = 426
    Width = 660
    Height = 16
    Caption = '准备就绪.'
  end
  object UniStatusBar1: TUniStatusBar
    Left = 0
    Top = 478
    Width = 780
    Height = 22
    Align = alBottom
    SimplePanel = False
    Panels = <
      item
        Text = '注意:合并过程中可能占用大量系统资源,请不要同时运行大型程序.'
        Width = 600
      end>
  end
end
