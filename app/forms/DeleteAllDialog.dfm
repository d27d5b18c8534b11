object UniForm11: TUniForm11
  Left = 0
  Top = 0
  ClientWidth = 320
  ClientHeight = 130
  BorderStyle = bsDialog
  Caption = '删除全部任务'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  object UniLabel1: TUniLabel
    Left = 24
    Top = 24
    Width = 272
    Height = 16
    Caption = '确定要删除全部的任务吗?'
  end
  object UniCheckBox1: TUniCheckBox
    Left = 24
    Top = 52
    Width = 200
    Height = 18
    Caption = '同时删除文件'
  end
  object UniBitBtn1: TUniBitBtn
    Left = 104
    Top = 88
    Width = 96
    Height = 28
    Caption = '确认删除'
    OnClick = UniBitBtn1Click
  end
  object UniBitBtn2: TUniBitBtn
    Left = 208
    Top = 88
    Width = 88
    Height = 28
    Caption = '取消'
    OnClick = UniBitBtn2Click
  end
end
