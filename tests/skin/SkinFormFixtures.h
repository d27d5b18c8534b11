// A skin with a frame of plain colours and three caption buttons, and a
// scope that gives each test the process's skin manager and frees it after.
#pragma once

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "skin/SkinData.h"
#include "skin/SkinDlg.h"
#include "skin/SkinForm.h"
#include "tests/skin/SkinMenuFixtures.h"
#include "tests/support/Pump.h"
#include "tools/skinpack/SkinPack.h"

namespace skintest {

// Colours of the frame skin: each part has an active and an inactive cell.
constexpr TColor kLeftActive = RGB(200, 10, 10);
constexpr TColor kLeftInactive = RGB(100, 10, 10);
constexpr TColor kRightActive = RGB(10, 200, 10);
constexpr TColor kRightInactive = RGB(10, 100, 10);
constexpr TColor kTopActive = RGB(10, 10, 200);
constexpr TColor kTopInactive = RGB(10, 10, 100);
constexpr TColor kBottomActive = RGB(200, 200, 10);
constexpr TColor kBottomInactive = RGB(100, 100, 10);
constexpr TColor kFace = RGB(230, 220, 210);
constexpr TColor kTitleText = RGB(255, 255, 255);
// Caption-button cells: normal, pressed, hot, disabled; one hue per button.
constexpr TColor kCloseCells[4] = {RGB(250, 0, 0), RGB(251, 0, 0), RGB(252, 0, 0), RGB(253, 0, 0)};
constexpr TColor kMaxCells[4] = {RGB(0, 250, 0), RGB(0, 251, 0), RGB(0, 252, 0), RGB(0, 253, 0)};
constexpr TColor kRestoreCells[4] = {RGB(0, 0, 250), RGB(0, 0, 251), RGB(0, 0, 252), RGB(0, 0, 253)};
constexpr TColor kMinCells[4] = {RGB(250, 250, 0), RGB(251, 251, 0), RGB(252, 252, 0), RGB(253, 253, 0)};

constexpr int kFrameLeft = 6;
constexpr int kFrameRight = 5;
constexpr int kCaption = 26;
constexpr int kFrameBottom = 4;
constexpr int kButton = 16;
// Xcoord of the right-aligned buttons: window width - Xcoord is the left edge.
constexpr int kCloseX = 24;
constexpr int kMaxX = 44;
constexpr int kMinX = 64;

inline std::string ButtonStrip(const TColor (&cells)[4])
{
  return BmpFile(kButton * 4, kButton, [&](TBitmap& b) {
    for (int i = 0; i < 4; ++i) FillRect(b, RECT{i * kButton, 0, (i + 1) * kButton, kButton}, cells[i]);
  });
}

struct FrameSkinOptions {
  bool withMenuBar = true;    // a menuBar element
  bool transparentTop = false;  // the caption's top-left 3 x 3 is magenta, Trans 1
  TColor topActive = kTopActive;  // the caption's active cell
  std::string morePersonality{};  // more keys of the frame's own section
  // More of the skin: INI text after the frame's and the bitmaps it names.
  std::string moreIni{};
  std::vector<skinpack::Entry> moreEntries{};
};

inline MenuOwned<TSkinData> MakeFrameSkin(const FrameSkinOptions& o = {})
{
  std::vector<skinpack::Entry> entries;
  entries.push_back({"left.bmp", BmpFile(kFrameLeft * 2, 40, [](TBitmap& b) {
                       FillRect(b, RECT{0, 0, kFrameLeft, 40}, kLeftActive);
                       FillRect(b, RECT{kFrameLeft, 0, kFrameLeft * 2, 40}, kLeftInactive);
                     })});
  entries.push_back({"right.bmp", BmpFile(kFrameRight * 2, 40, [](TBitmap& b) {
                       FillRect(b, RECT{0, 0, kFrameRight, 40}, kRightActive);
                       FillRect(b, RECT{kFrameRight, 0, kFrameRight * 2, 40}, kRightInactive);
                     })});
  entries.push_back({"top.bmp", BmpFile(30, kCaption * 2, [&](TBitmap& b) {
                       FillRect(b, RECT{0, 0, 30, kCaption}, o.topActive);
                       FillRect(b, RECT{0, kCaption, 30, kCaption * 2}, kTopInactive);
                       if (o.transparentTop) {
                         FillRect(b, RECT{0, 0, 3, 3}, clFuchsia);
                         FillRect(b, RECT{0, kCaption, 3, kCaption + 3}, clFuchsia);
                       }
                     })});
  entries.push_back({"bottom.bmp", BmpFile(30, kFrameBottom * 2, [](TBitmap& b) {
                       FillRect(b, RECT{0, 0, 30, kFrameBottom}, kBottomActive);
                       FillRect(b, RECT{0, kFrameBottom, 30, kFrameBottom * 2}, kBottomInactive);
                     })});
  entries.push_back({"close.bmp", ButtonStrip(kCloseCells)});
  entries.push_back({"max.bmp", ButtonStrip(kMaxCells)});
  entries.push_back({"restore.bmp", ButtonStrip(kRestoreCells)});
  entries.push_back({"min.bmp", ButtonStrip(kMinCells)});
  std::string ini =
      "[Personality]\r\n"
      "Left=left.bmp\r\nLeftFrame=2\r\nLeftStretch=1\r\nLeftTrans=0\r\n"
      "Right=right.bmp\r\nRightFrame=2\r\nRightStretch=1\r\nRightTrans=0\r\n"
      "Top=top.bmp\r\nTopFrame=2\r\nTopStretch=1\r\nTopTopHeight=3\r\nTopBotHeight=0\r\n";
  ini += o.transparentTop ? "TopTrans=1\r\n" : "TopTrans=0\r\n";
  ini +=
      "Bottom=bottom.bmp\r\nBottomFrame=2\r\nBottomStretch=1\r\nBottomTrans=0\r\n"
      "TextShift=8\r\nTextRightClip=70\r\nTextAlignment=0\r\n";
  ini += o.morePersonality;
  if (o.withMenuBar) {
    entries.push_back({"menubar.bmp", BmpFile(8, 20, [](TBitmap& b) {
                         FillRect(b, RECT{0, 0, 8, 10}, kBarActive);
                         FillRect(b, RECT{0, 10, 8, 20}, kBarInactive);
                       })});
    ini += "menuBar=menubar.bmp\r\nTileMenu=0\r\nTileLeftMenu=1\r\nTileRightMenu=1\r\n";
  }
  ini +=
      "[Colours]\r\nButtonFace=230 220 210\r\nTitleTextActive=255 255 255\r\nTitleTextNoActive=200 200 200\r\n"
      "MenuBarText=250 250 0\r\nMenuText=0 0 0\r\nButtonShadow=150 0 150\r\nMenu=255 255 255\r\n"
      "HilightText=255 255 255\r\nHilight=0 0 128\r\n"
      "[ButtonClose]\r\nAction=0\r\nAlign=1\r\nXcoord=24\r\nYcoord=5\r\nVisibility=0\r\nframe=4\r\n"
      "ButtonImage=close.bmp\r\n"
      "[ButtonMax]\r\nAction=1\r\nAlign=1\r\nXcoord=44\r\nYcoord=5\r\nVisibility=2\r\nVisibility1=6\r\nframe=4\r\n"
      "ButtonImage=max.bmp\r\n"
      "[ButtonRestore]\r\nAction=1\r\nAlign=1\r\nXcoord=44\r\nYcoord=5\r\nVisibility=1\r\nVisibility1=6\r\n"
      "frame=4\r\nButtonImage=restore.bmp\r\n"
      "[ButtonMin]\r\nAction=2\r\nAlign=1\r\nXcoord=64\r\nYcoord=5\r\nVisibility=6\r\nframe=4\r\n"
      "ButtonImage=min.bmp\r\n"
      "[ButtonIcon]\r\nAction=3\r\nAlign=0\r\nXcoord=2\r\nYcoord=5\r\nVisibility=0\r\n";
  ini += o.moreIni;
  for (const skinpack::Entry& e : o.moreEntries) entries.push_back(e);
  entries.push_back({"skin.ini", ini});
  MenuOwned<TSkinData> sd(new TSkinData(nullptr));
  const std::string package = skinpack::MakeSkinPackage(entries);
  sd->SkinStream()->Clear();
  sd->SkinStream()->WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
  sd->SkinStream()->SetPosition(0);
  EXPECT_TRUE(sd->LoadSkin());
  return sd;
}

// The process's skin manager for one test, with skinning on; freed after.
class ManagerScope {
public:
  explicit ManagerScope(TSkinData* skinData)
  {
    FreeSkinManager();
    UseSkinManage();
    manager = static_cast<TSkinManage*>(EnsureSkinManager());
    manager->AddSkinData(skinData);
    manager->SetSkinning(true);
    manager->SetState(TSkinManage::StateActive);
  }
  ~ManagerScope()
  {
    FreeSkinManager();
    SetSkinManagerFactory(nullptr);
  }
  ManagerScope(const ManagerScope&) = delete;
  ManagerScope& operator=(const ManagerScope&) = delete;

  // Skins the window and waits for its first build.
  TSkinForm* Skin(HWND window)
  {
    EXPECT_TRUE(manager->SkinWindow(window)) << Why(window);
    TSkinForm* form = manager->FindForm(window);
    EXPECT_NE(form, nullptr);
    EXPECT_TRUE(kestr::test::PumpUntil([&] { return form && form->State() == TSkinForm::StateAttached && form->Timer() && form->Timer()->Enabled(); }, 5000));
    kestr::test::PumpFor(50);
    return form;
  }

  TSkinManage* manager = nullptr;

private:
  // What the window and the manager were when a window was refused: the
  // refusal has several roads, and a rare one must say which it took.
  std::string Why(HWND window) const
  {
    RECT r{};
    GetWindowRect(window, &r);
    wchar_t cls[64]{};
    GetClassNameW(window, cls, 64);
    DWORD_PTR answer = 0;
    const bool answered = SendMessageTimeoutW(window, SKIN_QUERY, 0, 0, SMTO_NORMAL, 1000, &answer) != 0;
    std::string why = "window " + std::to_string(IsWindow(window)) + " visible " +
                      std::to_string(IsWindowVisible(window)) + " iconic " + std::to_string(IsIconic(window)) +
                      " rect " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                      std::to_string(r.right) + "," + std::to_string(r.bottom) + " style " +
                      std::to_string(GetWindowLongW(window, GWL_STYLE)) + " class length " +
                      std::to_string(wcslen(cls)) + " query " + std::to_string(answered) + "/" +
                      std::to_string(answer) + " skinning " + std::to_string(manager->Skinning()) + " forms " +
                      std::to_string(manager->FormCount()) + " found " +
                      std::to_string(manager->FindForm(window) != nullptr) + " hook " +
                      std::to_string(manager->HookInstalled());
    return why;
  }
};

// A dialog's one child, in dialog units; classAtom names a system class
// (0x0080 a button, 0x0082 a static).
struct DialogChild {
  DWORD style;
  short x, y, cx, cy;
  WORD id;
  WORD classAtom;
  std::wstring text;
};

inline INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM)
{
  return FALSE;
}

// A shown dialog of the system's dialog class (#32770, not a framework
// form), made from a template in memory, with one child.
inline HWND MakeOneChildDialog(const std::wstring& caption, short x, short y, short cx, short cy,
                               const DialogChild& child)
{
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto text = [&](const std::wstring& s) {
    for (wchar_t c : s) t.push_back(static_cast<WORD>(c));
    t.push_back(0);
  };
  auto box = [&](short bx, short by, short bcx, short bcy) {
    for (short v : {bx, by, bcx, bcy}) t.push_back(static_cast<WORD>(v));
  };
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  dword(0);
  t.push_back(1);  // one item
  box(x, y, cx, cy);
  t.push_back(0), t.push_back(0);  // no menu, default class
  text(caption);
  if (t.size() % 2) t.push_back(0);  // the item starts on a DWORD
  dword(child.style);
  dword(0);
  box(child.x, child.y, child.cx, child.cy);
  t.push_back(child.id);
  t.push_back(0xFFFF), t.push_back(child.classAtom);
  text(child.text);
  t.push_back(0);  // no creation data
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                    PlainDialogProc, 0);
}

// The whole window (frame included) as it is on the screen, repainted first.
inline std::unique_ptr<TBitmap> CaptureWindow(HWND window)
{
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  kestr::test::PumpFor(30);
  return WindowPixels(window);
}

// A point of the window (window coordinates) on the screen, as lParam.
inline LPARAM ScreenLParam(HWND window, int x, int y)
{
  RECT r{};
  GetWindowRect(window, &r);
  return MAKELPARAM(r.left + x, r.top + y);
}

inline int WindowWidth(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return r.right - r.left;
}

inline int WindowHeight(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return r.bottom - r.top;
}

// Maximises the window and lets it settle.
inline void MaximiseAndSettle(HWND window)
{
  ShowWindow(window, SW_MAXIMIZE);
  ASSERT_TRUE(kestr::test::PumpUntil([&] { return IsZoomed(window) != FALSE; }, 3000));
  kestr::test::PumpFor(50);
}

// What a window is after the mouse or a menu is done with it.
enum class Outcome { Unchanged, Minimised, Maximised, Restored, Closed };

inline Outcome OutcomeOf(HWND window, bool wasMaximised)
{
  kestr::test::PumpFor(200);
  if (!IsWindowVisible(window)) return Outcome::Closed;
  if (IsIconic(window)) return Outcome::Minimised;
  if (IsZoomed(window)) return wasMaximised ? Outcome::Unchanged : Outcome::Maximised;
  return wasMaximised ? Outcome::Restored : Outcome::Unchanged;
}

inline const char* Name(Outcome o)
{
  switch (o) {
    case Outcome::Unchanged: return "unchanged";
    case Outcome::Minimised: return "minimised";
    case Outcome::Maximised: return "maximised";
    case Outcome::Restored: return "restored";
    case Outcome::Closed: return "closed";
  }
  return "?";
}

}  // namespace skintest
