// Every Uni standard control; some wide texts in their older stored forms:
// "CaptionW" (UTF-8 bytes of 确定), "Caption_UTF7" (中文) and "TextW" (宽).
object UniStdCtrlsForm1: TUniStdCtrlsForm
  Left = 0
  Top = 0
  Width = 500
  Height = 360
  Caption = 'uni controls'
  object UniComboBox1: TUniComboBox
    Left = 8
    Top = 8
    Style = csDropDownList
    Items.Strings = (
      '无限制'
      '3000'
      '2000'
      '1000')
    ItemIndex = 0
  end
  object UniLabel1: TUniLabel
    Left = 8
    Top = 40
    Caption = 'plain'
    CaptionW = #231#161#174#229#174#154
  end
  object UniButton1: TUniButton
    Left = 8
    Top = 70
    Caption = 'plain'
    Caption_UTF7 = '+Ti1lhw-'
  end
  object UniEdit1: TUniEdit
    Left = 8
    Top = 110
    TextW = #229#174#189
  end
  object UniPanel1: TUniPanel
    Left = 200
    Top = 8
    BevelOuter = bvNone
    Caption = '显示消息'
  end
  object UniCheckBox1: TUniCheckBox
    Left = 200
    Top = 60
    Caption = '立即开始下载'
    Checked = True
  end
  object UniGroupBox1: TUniGroupBox
    Left = 200
    Top = 90
    Caption = '代理'
    object UniEdit2: TUniEdit
      Left = 8
      Top = 20
    end
  end
  object UniSpeedButton1: TUniSpeedButton
    Left = 8
    Top = 150
    GroupIndex = 1
    Down = True
    Caption = '复制地址'
  end
  object UniBitBtn1: TUniBitBtn
    Left = 8
    Top = 190
    Caption = '确认删除'
    Layout = blGlyphRight
  end
  object UniImage1: TUniImage
    Left = 300
    Top = 250
  end
end
