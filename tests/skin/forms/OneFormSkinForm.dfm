object OneFormSkinForm: TOneFormSkinForm
  Left = 420
  Top = 60
  Width = 320
  Height = 240
  Caption = 'One form'
  object FormSkin: TSkinData
    Active = True
    DisableTag = 99
    SkinFormtype = sfOnlyThisForm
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
