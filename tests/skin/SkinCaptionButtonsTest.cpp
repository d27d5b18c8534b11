// Which caption buttons a skinned window shows, by the two visibility keys of
// each button, for windows of different styles and states.
#include <gtest/gtest.h>

#include <map>

#include "skin/SkinMessages.h"
#include "tests/skin/SkinFormFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

// One button per visibility value to try, all alike but for their keys.
struct Key {
  const char* name;
  int visibility;
  int visibility1;  // -1: not given
};

// The V keys give only Visibility. The W keys give Visibility 0 plus a Visibility1 value. The
// frame check expects every key to be found among the form's system buttons.
constexpr Key kKeys[] = {
    {"V1", 1, -1},      {"V2", 2, -1},      {"V3", 3, -1},      {"V4", 4, -1},     {"V6", 6, -1},
    {"V7", 7, -1},      {"V9", 9, -1},      {"V10", 10, -1},    {"V200", 200, -1}, {"V500", 500, -1},
    {"V1500", 1500, -1}, {"V1600", 1600, -1}, {"V3000", 3000, -1}, {"W1", 0, 1},     {"W2", 0, 2},
    {"W3", 0, 3},       {"W4", 0, 4},       {"W6", 0, 6},       {"W7", 0, 7},      {"W9", 0, 9},
    {"W10", 0, 10},     {"W200", 0, 200},   {"W5", 0, 5},
};

// Builds one ini section per key. Action, position, frame and image are the same in every section,
// so only the visibility keys differ. Visibility1 is written only when it is 0 or more.
std::string VisibilityIni()
{
  std::string ini;
  for (const Key& k : kKeys) {
    ini += std::string("[Button") + k.name + "]\r\nAction=30\r\nAlign=0\r\nXcoord=120\r\nYcoord=5\r\n";
    ini += "Visibility=" + std::to_string(k.visibility) + "\r\n";
    if (k.visibility1 >= 0) ini += "Visibility1=" + std::to_string(k.visibility1) + "\r\n";
    ini += "frame=4\r\nButtonImage=close.bmp\r\n";
  }
  return ini;
}

// A bare window that tells the skin which program-asked buttons it wants:
// the one of visibility 1500, not the one of 1600.
LRESULT CALLBACK AskingWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // Answers 1 only for wParam 1500. This is why V1500 shows in every case and V1600 in none.
  if (msg == SKIN_CAPTIONBUTTONSHOWN) return wParam == 1500 ? 1 : 0;
  return DefWindowProcW(window, msg, wParam, lParam);
}

HWND MakeWindow(DWORD style, DWORD exStyle, const wchar_t* cls = L"SkinAskingWindow")
{
  // The static local registers the class once per process. A failed registration is reported on
  // every call.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = AskingWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"SkinAskingWindow";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND w = CreateWindowExW(exStyle, cls, L"Buttons", style, 60, 60, 420, 260, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  ShowWindow(w, SW_SHOW);
  SetForegroundWindow(w);
  PumpFor(30);
  return w;
}

// The shown flag of each test button after the window painted its frame.
std::map<std::string, bool> ShownButtons(HWND window, TSkinForm* form)
{
  // Forces a synchronous non-client repaint, so each button's Shown flag reflects the window's
  // current style and state.
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  PumpFor(30);
  std::map<std::string, bool> shown;
  for (int i = 0; i < form->SysButtonCount(); ++i) {
    TWinSysButton* b = form->SysButtons(i);
    // Keyed by element name. A section written as "ButtonV1" is looked up as "BUTTONV1".
    shown[b->Element()->Name()] = b->Shown;
  }
  return shown;
}

void ExpectShown(const std::map<std::string, bool>& shown, std::initializer_list<const char*> on)
{
  for (const Key& k : kKeys) {
    const std::string name = std::string("BUTTON") + k.name;
    bool expected = false;
    // A key is expected shown only if it is listed. Every key must exist, and every unlisted key
    // must be hidden.
    for (const char* o : on) expected = expected || name == std::string("BUTTON") + o;
    ASSERT_TRUE(shown.count(name)) << name;
    EXPECT_EQ(shown.at(name), expected) << name;
  }
}

}  // namespace

TEST(SkinCaptionButtonsOnDesktop, EachVisibilityValueShowsItsButtonInItsOwnCase)
{
  auto skin = MakeFrameSkin({.withMenuBar = false, .moreIni = VisibilityIni()});
  ManagerScope scope(skin.get());
  struct Case {
    const char* what;
    DWORD style;
    DWORD exStyle;
    bool maximise;
    bool deactivate;
    std::initializer_list<const char*> shown;
    bool closeShown;  // the skin's close button (action 0) needs the system menu
  };
  const DWORD popupDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Unlisted keys must be hidden. For example, V3000, V1600 and W5 are hidden in every case, and
  // V1 and W1 show only while maximised. The last case lacks a system menu, so the close button is
  // hidden there.
  const Case cases[] = {
      {"every box, active", WS_OVERLAPPEDWINDOW, 0, false, false,
       {"V2", "V3", "V6", "V500", "V1500", "W2", "W3", "W6"}, true},
      {"maximised", WS_OVERLAPPEDWINDOW, 0, true, false, {"V1", "V3", "V6", "V500", "V1500", "W1", "W3", "W6"}, true},
      {"inactive", WS_OVERLAPPEDWINDOW, 0, false, true, {"V2", "V4", "V6", "V500", "V1500", "W2", "W4", "W6"}, true},
      {"no maximise box", WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX, 0, false, false,
       {"V2", "V3", "V6", "V7", "V500", "V1500", "W2", "W3", "W6", "W7"}, true},
      {"help without boxes", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_CONTEXTHELP, false, false,
       {"V2", "V3", "V7", "V9", "V10", "V500", "V1500", "W2", "W3", "W7", "W9", "W10"}, true},
      {"dialog frame", popupDialog, 0, false, false,
       {"V2", "V3", "V7", "V9", "V200", "V500", "V1500", "W2", "W3", "W7", "W9", "W200"}, true},
      {"minimise box without system menu", WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX, 0, false, false,
       {"V2", "V3", "V7", "V500", "V1500", "W2", "W3", "W6", "W7"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = MakeWindow(c.style, c.exStyle);
    TSkinForm* f = scope.Skin(w);
    ASSERT_NE(f, nullptr);
    HWND other = nullptr;
    if (c.maximise) {
      ShowWindow(w, SW_MAXIMIZE);
      // Waits for the zoom to take effect before the frame is read.
      ASSERT_TRUE(PumpUntil([&] { return IsZoomed(w) != FALSE; }, 3000));
    }
    if (c.deactivate) {
      // A popup on another part of the screen takes the foreground, so the skinned window is
      // inactive when its frame paints.
      other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 600, 500, 50, 50, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
      SetForegroundWindow(other);
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == other; }, 3000));
    }
    const auto shown = ShownButtons(w, f);
    ExpectShown(shown, c.shown);
    ASSERT_TRUE(shown.count("BUTTONCLOSE"));
    EXPECT_EQ(shown.at("BUTTONCLOSE"), c.closeShown);
    // Destroyed after each case so the next window starts from a clean foreground.
    if (other) DestroyWindow(other);
    DestroyWindow(w);
    PumpFor(30);
  }
}
