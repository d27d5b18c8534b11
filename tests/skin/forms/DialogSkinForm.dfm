object DialogSkinForm: TDialogSkinForm
  Left = 420
  Top = 60
  Width = 320
  Height = 240
  BorderStyle = bsDialog
  Caption = 'A dialog'
  object FormSkin: TSkinData
    Active = True
    DisableTag = 99
    SkinFormtype = sfDialog
    SkinControls = [xcMainMenu, xcPopupMenu, xcCheckBox, xcButton, xcSystemMenu]
    SkinStream = {@kestr.skn}
  end
  object Button1: TButton
    Left = 16
    Top = 16
    Width = 90
    Height = 26
    Caption = 'OK'
  end
end
