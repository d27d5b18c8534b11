// A form with a menu bar, a pop-up menu and an action whose wide texts are
// stored in their older forms: "CaptionW" (UTF-8 bytes of a Thai word) and
// "Caption_UTF7".
object UniMenuForm1: TUniMenuForm
  Caption = 'menus'
  Menu = MainMenu1
  object Panel1: TUniTestLinkPanel
    PopupMenu = PopupMenu1
    Action = Action1
  end
  object Action1: TUniAction
    Caption = 'plain'
    CaptionW = #224#184#151#224#184#148#224#184#170#224#184#173#224#184#154
    Hint = 'Save|Saves the list'
    ShortCut = 16467
    OnExecute = Action1Execute
  end
  object MainMenu1: TMainMenu
    object File1: TUniMenuItem
      Caption = '&File'
      object Save1: TUniMenuItem
        Action = Action1
      end
      object N1: TUniMenuItem
        Caption = '-'
      end
      object Quit1: TUniMenuItem
        Caption = 'plain'
        Caption_UTF7 = '+DiUOMg-'
        Hint = 'Quit|Ends the program'
        OnClick = Quit1Click
      end
    end
  end
  object PopupMenu1: TUniPopupMenu
    object Copy1: TUniMenuItem
      Caption = '&Copy'
      ShortCut = 16451
    end
  end
end
