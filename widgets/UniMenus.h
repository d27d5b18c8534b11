// Wide menus: TUniMenuItem and TUniPopupMenu (layouts name them; their
// texts are UTF-16, and layouts may also hold the older "CaptionW" /
// "Caption_UTF7" forms), the shortcut texts in the characters the keyboard
// really produces, and the routines on hot-key markers ("&").
#pragma once

#include <string>
#include <string_view>

#include "platform/Filer.h"
#include "platform/Menus.h"
#include "widgets/UniActnList.h"

// ---------------------------------------------------------------------------
// Hot keys (WideGetHotkeyPos, WideGetHotkey and IsWideCharAccel are in
// UniControls.h)

// The caption without its "&" markers ("&&" stays one "&"). Under a
// Far-East locale a group of "(", "&", a character and ")" that follows
// other text goes as a whole ("文件(&F)" is "文件").
std::wstring WideStripHotkey(std::wstring_view caption);
// Whether the captions without their markers are equal: case-insensitively
// / case-sensitively.
bool WideSameCaption(std::wstring_view a, std::wstring_view b);
bool WideSameCaptionStr(std::wstring_view a, std::wstring_view b);
// source with its "&" markers moved to where target has them (the two are
// the same text apart from the markers; target may be source's ANSI form
// converted back, so source's characters are kept). EUniInternalError
// "Internal Error: SyncHotKeyPosition Failed ("%s" <> "%s")." when the
// result's ANSI form still differs from target's.
std::wstring SyncHotKeyPosition(const std::wstring& source, const std::wstring& target);

// The shortcut text with the keyboard's own characters: the named keys
// ("Enter", "Del", "F5", ...) as ShortCutToText names them; letters, digits
// and the numeric pad as the key's character on the keyboard in force (a
// digit key whose plain character is not a digit shows its shifted digit);
// other keys by the keyboard's name for them. Modifiers "Shift+", "Ctrl+",
// "Alt+" in that order. Without a Unicode platform: ShortCutToText.
std::wstring WideShortCutToText(TShortCut shortCut);

// ---------------------------------------------------------------------------

class TUniMenuItem : public TMenuItem {
  KESTR_CLASS(TUniMenuItem, TMenuItem)
public:
  explicit TUniMenuItem(TComponent* owner) : TMenuItem(owner) {}

  void DefineProperties(TFiler& filer) override;
  std::wstring ShortCutText() const override;
  // The menu texts are written again when the keyboard layout changed
  // since they were written (the shortcut's characters may differ).
  void InitiateAction() override;

protected:
  TMenuActionLink* CreateActionLink() override;

private:
  mutable HKL layout_ = nullptr;
};

class TUniMenuActionLink : public TMenuActionLink {
  KESTR_CLASS(TUniMenuActionLink, TMenuActionLink)
public:
  explicit TUniMenuActionLink(TMenuItem* client) : TMenuActionLink(client) {}
};

class TUniPopupMenu : public TPopupMenu {
  KESTR_CLASS(TUniPopupMenu, TPopupMenu)
public:
  explicit TUniPopupMenu(TComponent* owner) : TPopupMenu(owner) {}
};

// Any unit that includes this header links the classes above, so that
// layouts can name them.
extern const int kUniMenusUnit;
[[gnu::used]] static const int* const uniMenusUnitLink = &kUniMenusUnit;
