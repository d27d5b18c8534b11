object UniForm14: TUniForm14
  Left = 0
  Top = 0
  ClientWidth = 800
  ClientHeight = 520
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = '岚鹊转换(简易版)  for  pilo'
  FormStyle = fsStayOnTop
  Position = poMainFormCenter
  OnClose = UniFormClose
  OnCreate = UniFormCreate
  object UniPageControl2: TUniPageControl
    Left = 8
    Top = 8
    Width = 784
    Height = 400
    ActivePage = TabSheet1
    object TabSheet1: TUniTabSheet
      Caption = '已下载的FLV文件'
      object ListView1: TListView
        Left = 8
        Top = 8
        Width = 560
        Height = 320
        Checkboxes = True
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        ViewStyle = vsReport
        Columns = <
          item
            Caption = 'ID'
            Width = 75
          end
          item
            Caption = '名称'
            Width = 250
          end
          item
            Caption = '来源'
            Width = 100
          end
          item
            Caption = 'XID'
            Width = 0
          end
          item
            Caption = '路径'
            Width = 200
          end
        >
      end
      object UniBitBtn1: TUniBitBtn
        Left = 580
        Top = 8
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为3GP  '
        OnClick = UniBitBtn1Click
      end
      object UniBitBtn2: TUniBitBtn
        Left = 580
        Top = 46
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为MP4  '
        OnClick = UniBitBtn2Click
      end
      object UniBitBtn3: TUniBitBtn
        Left = 580
        Top = 84
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为AVI  '
        OnClick = UniBitBtn3Click
      end
      object UniBitBtn4: TUniBitBtn
        Left = 580
        Top = 132
        Width = 190
        Height = 30
        Caption = '打开保存转换文件的目录'
        OnClick = UniBitBtn4Click
      end
      object UniCheckBox1: TUniCheckBox
        Left = 580
        Top = 220
        Width = 190
        Height = 18
        Caption = '跳过重名的文件'
      end
      object UniCheckBox3: TUniCheckBox
        Left = 580
        Top = 246
        Width = 190
        Height = 18
        Caption = '转换完删除原文件'
      end
      object UniBitBtn6: TUniBitBtn
        Left = 8
        Top = 336
        Width = 80
        Height = 26
        Caption = '全选'
        OnClick = UniBitBtn6Click
      end
      object UniBitBtn7: TUniBitBtn
        Left = 96
        Top = 336
        Width = 80
        Height = 26
        Caption = '反选'
        OnClick = UniBitBtn7Click
      end
      object UniBitBtn8: TUniBitBtn
        Left = 184
        Top = 336
        Width = 80
        Height = 26
        Caption = '选中'
        OnClick = UniBitBtn8Click
      end
      object UniBitBtn9: TUniBitBtn
        Left = 272
        Top = 336
        Width = 80
        Height = 26
        Caption = '取消'
        OnClick = UniBitBtn9Click
      end
    end
    object TabSheet2: TUniTabSheet
      Caption = '已下载MP4文件'
      object UniListView1: TUniListView
        Left = 8
        Top = 8
        Width = 560
        Height = 320
        Checkboxes = True
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        ViewStyle = vsReport
        Columns = <
          item
            Caption = 'ID'
            Width = 75
          end
          item
            Caption = '名称'
            Width = 250
          end
          item
            Caption = '来源'
            Width = 100
          end
          item
            Caption = 'XID'
            Width = 0
          end
          item
            Caption = '路径'
            Width = 200
          end
        >
      end
      object UniBitBtn13: TUniBitBtn
        Left = 580
        Top = 8
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为3GP  '
        OnClick = UniBitBtn13Click
      end
      object UniBitBtn15: TUniBitBtn
        Left = 580
        Top = 46
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为AVI  '
        OnClick = UniBitBtn15Click
      end
      object UniBitBtn14: TUniBitBtn
        Left = 580
        Top = 84
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为FLV  '
        OnClick = UniBitBtn14Click
      end
      object UniBitBtn16: TUniBitBtn
        Left = 580
        Top = 132
        Width = 190
        Height = 30
        Caption = '打开保存转换文件的目录'
        OnClick = UniBitBtn16Click
      end
      object UniCheckBox2: TUniCheckBox
        Left = 580
        Top = 220
        Width = 190
        Height = 18
        Caption = '跳过重名的文件'
      end
      object UniCheckBox4: TUniCheckBox
        Left = 580
        Top = 246
        Width = 190
        Height = 18
        Caption = '转换完删除原文件'
      end
      object UniBitBtn5: TUniBitBtn
        Left = 8
        Top = 336
        Width = 80
        Height = 26
        Caption = '全选'
        OnClick = UniBitBtn5Click
      end
      object UniBitBtn10: TUniBitBtn
        Left = 96
        Top = 336
        Width = 80
        Height = 26
        Caption = '反选'
        OnClick = UniBitBtn10Click
      end
      object UniBitBtn11: TUniBitBtn
        Left = 184
        Top = 336
        Width = 80
        Height = 26
        Caption = '选中'
        OnClick = UniBitBtn11Click
      end
      object UniBitBtn12: TUniBitBtn
        Left = 272
        Top = 336
        Width = 80
        Height = 26
        Caption = '取消'
        OnClick = UniBitBtn12Click
      end
    end
    object TabSheet3: TUniTabSheet
      Caption = '已合并的FLV文件'
      TabVisible = False
      object ListView2: TListView
        Left = 8
        Top = 8
        Width = 560
        Height = 320
        Checkboxes = True
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        ViewStyle = vsReport
        Columns = <
          item
            Caption = 'ID'
            Width = 75
          end
          item
            Caption = '名称'
            Width = 250
          end
          item
            Caption = '来源'
            Width = 100
          end
          item
            Caption = 'XID'
            Width = 0
          end
          item
            Caption = '路径'
            Width = 200
          end
        >
      end
      object UniBitBtn21: TUniBitBtn
        Left = 580
        Top = 8
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为3GP  '
        OnClick = UniBitBtn21Click
      end
      object UniBitBtn22: TUniBitBtn
        Left = 580
        Top = 46
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为MP4  '
        OnClick = UniBitBtn22Click
      end
      object UniBitBtn23: TUniBitBtn
        Left = 580
        Top = 84
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为AVI  '
        OnClick = UniBitBtn23Click
      end
      object UniBitBtn24: TUniBitBtn
        Left = 580
        Top = 132
        Width = 190
        Height = 30
        Caption = '打开保存转换文件的目录'
        OnClick = UniBitBtn4Click
      end
      object UniCheckBox5: TUniCheckBox
        Left = 580
        Top = 220
        Width = 190
        Height = 18
        Caption = '跳过重名的文件'
      end
      object UniCheckBox6: TUniCheckBox
        Left = 580
        Top = 246
        Width = 190
        Height = 18
        Caption = '转换完删除原文件'
      end
      object UniBitBtn17: TUniBitBtn
        Left = 8
        Top = 336
        Width = 80
        Height = 26
        Caption = '全选'
        OnClick = UniBitBtn17Click
      end
      object UniBitBtn18: TUniBitBtn
        Left = 96
        Top = 336
        Width = 80
        Height = 26
        Caption = '反选'
        OnClick = UniBitBtn18Click
      end
      object UniBitBtn19: TUniBitBtn
        Left = 184
        Top = 336
        Width = 80
        Height = 26
        Caption = '选中'
        OnClick = UniBitBtn19Click
      end
      object UniBitBtn20: TUniBitBtn
        Left = 272
        Top = 336
        Width = 80
        Height = 26
        Caption = '取消'
        OnClick = UniBitBtn20Click
      end
    end
    object TabSheet4: TUniTabSheet
      Caption = '已合并的MP4文件'
      TabVisible = False
      object UniListView2: TUniListView
        Left = 8
        Top = 8
        Width = 560
        Height = 320
        Checkboxes = True
        GridLines = True
        HideSelection = False
        MultiSelect = True
        ReadOnly = True
        RowSelect = True
        ViewStyle = vsReport
        Columns = <
          item
            Caption = 'ID'
            Width = 75
          end
          item
            Caption = '名称'
            Width = 250
          end
          item
            Caption = '来源'
            Width = 100
          end
          item
            Caption = 'XID'
            Width = 0
          end
          item
            Caption = '路径'
            Width = 200
          end
        >
      end
      object UniBitBtn29: TUniBitBtn
        Left = 580
        Top = 8
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为3GP  '
        OnClick = UniBitBtn29Click
      end
      object UniBitBtn31: TUniBitBtn
        Left = 580
        Top = 46
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为AVI  '
        OnClick = UniBitBtn31Click
      end
      object UniBitBtn30: TUniBitBtn
        Left = 580
        Top = 84
        Width = 190
        Height = 30
        Caption = '将选择文件全部转换为FLV  '
        OnClick = UniBitBtn30Click
      end
      object UniBitBtn32: TUniBitBtn
        Left = 580
        Top = 132
        Width = 190
        Height = 30
        Caption = '打开保存转换文件的目录'
        OnClick = UniBitBtn16Click
      end
      object UniCheckBox7: TUniCheckBox
        Left = 580
        Top = 220
        Width = 190
        Height = 18
        Caption = '跳过重名的文件'
      end
      object UniCheckBox8: TUniCheckBox
        Left = 580
        Top = 246
        Width = 190
        Height = 18
        Caption = '转换完删除原文件'
      end
      object UniBitBtn25: TUniBitBtn
        Left = 8
        Top = 336
        Width = 80
        Height = 26
        Caption = '全选'
        OnClick = UniBitBtn25Click
      end
      object UniBitBtn26: TUniBitBtn
        Left = 96
        Top = 336
        Width = 80
        Height = 26
        Caption = '反选'
        OnClick = UniBitBtn26Click
      end
      object UniBitBtn27: TUniBitBtn
        Left = 184
        Top = 336
        Width = 80
        Height = 26
        Caption = '选中'
        OnClick = UniBitBtn27Click
      end
      object UniBitBtn28: TUniBitBtn
        Left = 272
        Top = 336
        Width = 80
        Height = 26
        Caption = '取消'
        OnClick = UniBitBtn28Click
      end
    end
  end
  object UniLabel1: TUniLabel
    Left = 8
    Top = 420
    Width = 70
    Height = 16
    Caption = '转换进度:'
  end
  object ProgressBar1: TProgressBar
    Left = 84
    Top = 420
    Width = 600
    Height = 16
  end
  object UniLabel2: TUniLabel
    Left = 8
    Top = 446
    Width = 70
    Height = 16
    Caption = '总进度:'
  end
  object UniProgressBar11: TUniProgressBar
    Left = 84
    Top = 446
    Width = 600
    Height = 16
  end
  object Label2: TLabel
    Left = 8
    Top = 480
    Width = 600
    Height = 16
    Caption = '准备就绪.'
  end
  object UniButton1: TUniButton
    Left = 700
    Top = 430
    Width = 88
    Height = 30
    Caption = '取消'
    Enabled = False
    OnClick = UniButton1Click
  end
end
