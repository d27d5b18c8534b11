/*
 * Registers the Uni menu item and popup menu and provides hot-key helpers for wide captions:
 * stripping "&" markers, comparing captions without them, moving a target's markers onto a
 * source's text, and naming shortcuts from the keyboard layout in force. A TUniMenuItem remembers
 * the layout its shortcut text was made under and announces a menu change when the layout differs.
 */
#include "widgets/UniMenus.h"

#include "widgets/UniControls.h"
#include "widgets/UniSystem.h"

const int kUniMenusUnit = 0;

namespace {

RegisterComponentClass<TUniMenuItem> registerUniMenuItem;
RegisterComponentClass<TUniPopupMenu> registerUniPopupMenu;

bool FarEastLocale()
{
  return GetSystemMetrics(SM_DBCSENABLED) != 0;
}

// Without the markers only ("&&" is one "&"), whatever the locale.
std::wstring StripMarkers(std::wstring_view s)
{
  std::wstring r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&') {
      // A trailing lone "&" is dropped, and "&&" yields one "&".
      if (i + 1 < s.size()) r += s[++i];
      continue;
    }
    r += s[i];
  }
  return r;
}

// The character a key gives on the keyboard in force, with or without
// Shift; 0 when none.
wchar_t KeyChar(WORD key, bool shifted)
{
  if (!shifted) return static_cast<wchar_t>(MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF);
  BYTE state[256] = {};
  state[VK_SHIFT] = 0x80;
  wchar_t buf[4] = {};
  // Only the Shift bit is set in the key state; any result other than exactly one character gives
  // 0.
  int n = ToUnicodeEx(key, MapVirtualKeyW(key, MAPVK_VK_TO_VSC), state, buf, 4, 0, GetKeyboardLayout(0));
  return n == 1 ? buf[0] : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hot keys

std::wstring WideStripHotkey(std::wstring_view caption)
{
  std::wstring r(caption);
  bool farEast = FarEastLocale();
  size_t i = 0;
  while (i < r.size()) {
    if (r[i] != L'&') {
      ++i;
      continue;
    }
    // "(&X)" after other text goes whole under a Far-East locale.
    if (farEast && i > 1 && i + 2 < r.size() && r[i - 1] == L'(' && r[i + 2] == L')') {
      r.erase(i - 1, 4);
      --i;
      continue;
    }
    r.erase(i, 1);
    ++i;  // the character after a marker is kept as it is (also a second "&")
  }
  return r;
}

bool WideSameCaption(std::wstring_view a, std::wstring_view b)
{
  return SameText(WideStripHotkey(a), WideStripHotkey(b));
}

bool WideSameCaptionStr(std::wstring_view a, std::wstring_view b)
{
  return WideStripHotkey(a) == WideStripHotkey(b);
}

std::wstring SyncHotKeyPosition(const std::wstring& source, const std::wstring& target)
{
  // source's characters, markers gone; target's markers put back among them.
  std::wstring plain = StripMarkers(source);
  std::wstring result;
  size_t next = 0;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] == L'&' && i + 1 < target.size()) {
      ++i;
      if (target[i] == L'&') {
        result += L"&&";
        ++next;
        continue;
      }
      result += L'&';
    }
    // Each target character takes the source's character at the same plain position; for example,
    // source "Save" with target "S&ave" gives "S&ave".
    result += next < plain.size() ? plain[next] : target[i];
    ++next;
  }
  // Any remaining source characters are appended; the result must convert to the same ANSI text as
  // target, or EUniInternalError is raised.
  if (next < plain.size()) result.append(plain, next, std::wstring::npos);
  if (WideToString(result) != WideToString(target))
    throw EUniInternalError(
        Format(L"Internal Error: SyncHotKeyPosition Failed (\"%ls\" <> \"%ls\").", result.c_str(), target.c_str()));
  return result;
}

std::wstring WideShortCutToText(TShortCut shortCut)
{
  if (!UnicodePlatform) return ShortCutToText(shortCut);
  WORD key = shortCut & 0xFF;
  std::wstring name = ShortCutKeyName(key);
  if (name.empty()) {
    // Only digit, letter and numpad-digit keys are named by the keyboard's character; other keys
    // fall back to the framework's text.
    bool digit = key >= '0' && key <= '9';
    if (digit || (key >= 'A' && key <= 'Z') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)) {
      wchar_t c = KeyChar(key, false);
      // A digit key that gives no digit unshifted, as on layouts whose number row needs Shift,
      // takes its shifted character when that is a digit.
      if (digit && !(c >= L'0' && c <= L'9')) {
        wchar_t shifted = KeyChar(key, true);
        if (shifted >= L'0' && shifted <= L'9') c = shifted;
      }
      if (c >= 32) name = std::wstring(1, c);
    }
    if (name.empty()) {
      // The keyboard has no character for it: its name, or the
      // framework's text.
      std::wstring text = ShortCutToText(key);
      name = text;
    }
  }
  // An unnamed key gives empty text even when modifiers are set.
  if (name.empty()) return std::wstring();
  std::wstring result;
  if (shortCut & scShift) result += SmkcShift;
  if (shortCut & scCtrl) result += SmkcCtrl;
  if (shortCut & scAlt) result += SmkcAlt;
  return result + name;
}

// ---------------------------------------------------------------------------
// TUniMenuItem

void TUniMenuItem::DefineProperties(TFiler& filer)
{
  TMenuItem::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

std::wstring TUniMenuItem::ShortCutText() const
{
  // Stores the layout this text was made under, for InitiateAction to compare.
  layout_ = GetKeyboardLayout(0);
  return WideShortCutToText(ShortCut());
}

void TUniMenuItem::InitiateAction()
{
  // Only an item that has a shortcut whose text was made under a different layout is announced as
  // changed, before the base action update.
  if (ShortCut() != 0 && layout_ && layout_ != GetKeyboardLayout(0)) MenuChanged(true);
  TMenuItem::InitiateAction();
}

TMenuActionLink* TUniMenuItem::CreateActionLink()
{
  return new TUniMenuActionLink(this);
}
