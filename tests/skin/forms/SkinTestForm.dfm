object SkinTestForm: TSkinTestForm
  object SkinData1: TSkinData
    Active = True
    DisableTag = 99
    SkinFormtype = sfMainform
    Options = [xoPreview, xoToolbarBK]
    MenuUpdate = True
    MenuMerge = False
    SkinControls = [xcMainMenu, xcPopupMenu, xcToolbar, xcControlbar, xcCombo, xcCheckBox, xcRadioButton, xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpin, xcPanel, xcGroupBox, xcStatusBar, xcTab, xcTrackBar, xcSystemMenu]
    SkinStream = {@kestr.skn}
  end
end
