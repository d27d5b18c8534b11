// Small skins, controls and a form-skinner stand-in for the control
// skinner tests.
#pragma once

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "tests/skin/SkinPixels.h"
#include "tests/support/Pump.h"
#include "tests/support/Owned.h"

namespace skintest {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// The colours of the five frames of the test skin's push buttons.
constexpr TColor kFrameColors[6] = {
    0, RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0), RGB(0, 200, 200)};
constexpr TColor kFace = RGB(210, 220, 230);
constexpr TColor kButtonText = RGB(10, 20, 30);
constexpr int kCell = 8;

// The frame a painted pixel shows; 0 for none.
inline int FrameOf(TColor pixel)
{
  for (int i = 1; i <= 5; ++i)
    if (kFrameColors[i] == pixel) return i;
  return 0;
}

// A skin whose Buttons element has five solid cells of kCell x kCell; with
// keyCorners each cell's top-left pixel is magenta and Trans is 1.
inline Owned<TSkinData> MakeButtonSkin(bool keyCorners = false, bool withButtons = true)
{
  Owned<TSkinData> sd(new TSkinData(nullptr));
  sd->Colors.ButtonFace = kFace;
  sd->Colors.ButtonText = kButtonText;
  sd->Colors.ButtonShadow = RGB(90, 90, 90);
  if (!withButtons) return sd;
  TDataSkinButton* b = sd->Buttons();
  TBitmap* bmp = b->Bitmap();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(kCell * 5, kCell);
  for (int i = 0; i < 5; ++i) {
    FillRect(*bmp, RECT{i * kCell, 0, (i + 1) * kCell, kCell}, kFrameColors[i + 1]);
    if (keyCorners) SetPx(*bmp, i * kCell, 0, clFuchsia);
  }
  b->Frame = 5;
  b->Trans = keyCorners ? 1 : 0;
  return sd;
}

// The form skinner as the control skinners see it.
class TestHost : public ISkinFormHost {
public:
  explicit TestHost(HWND window = nullptr) : window_(window) {}
  void AddSkinner(TSkinControl* s) override { list.Add(s); }
  void RemoveSkinner(TSkinControl* s) override { list.Remove(s); }
  HWND FormHandle() const override { return window_; }
  TSkinnerList list;

private:
  HWND window_;
};

// A system push button wrapped by the framework, publishing what button
// skinners read, and recording what reaches its own handling.
class TSkinTestButton : public TWinControl {
  KESTR_CLASS(TSkinTestButton, TWinControl)
public:
  static void Publish(TPublisher<TSkinTestButton>& p)
  {
    p.Property(L"Caption", &TSkinTestButton::Caption, &TSkinTestButton::SetCaption);
    p.Property(L"Color", &TSkinTestButton::Color, &TSkinTestButton::SetColor);
    p.Property(L"Default", &TSkinTestButton::isDefault);
    p.Property(L"ParentBackground", &TSkinTestButton::parentBackground);
    p.Property(L"Glyph", &TSkinTestButton::glyph);
    p.Property(L"NumGlyphs", &TSkinTestButton::numGlyphs);
    p.Property(L"Margin", &TSkinTestButton::margin);
    p.Property(L"Spacing", &TSkinTestButton::spacing);
    p.Property(L"Layout", &TSkinTestButton::layout);
    p.Property(L"OnClick", &TSkinTestButton::OnClick);
  }
  explicit TSkinTestButton(TComponent* owner) : TWinControl(owner)
  {
    SetControlStyle(ControlStyle() & ~static_cast<uint32_t>(csClickEvents));
    SetBounds(0, 0, 60, 30);
  }
  bool isDefault = false;
  bool parentBackground = false;
  TBitmap* glyph = nullptr;
  int numGlyphs = 1;
  int margin = -1;
  int spacing = 4;
  std::wstring layout;
  std::vector<UINT> seen;  // messages that reached Dispatch
  int clicks = 0;
  int mouseDowns = 0;
  POINT lastDown{};

  void Dispatch(TMessage& msg) override
  {
    seen.push_back(msg.Msg);
    if (msg.Msg == CN_COMMAND && HIWORD(msg.WParam) == BN_CLICKED) {
      Click();
      return;
    }
    TWinControl::Dispatch(msg);
  }
  void Click() override
  {
    ++clicks;
    TWinControl::Click();
  }
  bool Saw(UINT m) const
  {
    for (UINT s : seen)
      if (s == m) return true;
    return false;
  }

protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
  {
    ++mouseDowns;
    lastDown = POINT{x, y};
    TWinControl::MouseDown(button, shift, x, y);
  }
  void CreateParams(TCreateParams& params) override
  {
    TWinControl::CreateParams(params);
    CreateSubClass(params, L"BUTTON");
    params.Style |= BS_PUSHBUTTON;
  }
};

// A container painted in its Color.
class TSkinTestPanel : public TCustomControl {
  KESTR_CLASS(TSkinTestPanel, TCustomControl)
public:
  static void Publish(TPublisher<TSkinTestPanel>& p)
  {
    p.Property(L"Color", &TSkinTestPanel::Color, &TSkinTestPanel::SetColor);
  }
  explicit TSkinTestPanel(TComponent* owner) : TCustomControl(owner)
  {
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetBounds(0, 0, 200, 120);
  }

protected:
  void Paint() override
  {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

inline Owned<TForm> ShownForm(int width = 400, int height = 300)
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(60, 60, width, height);
  form->Show();
  kestr::test::PumpFor(30);
  return form;
}

// What a window or control paints into a bitmap when WM_PAINT carries its
// device context.
inline std::unique_ptr<TBitmap> PaintOf(HWND window)
{
  RECT r;
  GetWindowRect(window, &r);
  auto b = std::make_unique<TBitmap>(r.right - r.left, r.bottom - r.top, pf24bit);
  Fill(*b, clWhite);
  SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(b->Canvas()->Handle()), 0);
  return b;
}

inline std::unique_ptr<TBitmap> PaintOf(TControl* control)
{
  auto b = std::make_unique<TBitmap>(control->Width(), control->Height(), pf24bit);
  Fill(*b, clWhite);
  control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(b->Canvas()->Handle()), 0);
  return b;
}

// The frame shown at the top-left corner (away from caption and focus).
inline int CornerFrame(TBitmap& b)
{
  return FrameOf(Px(b, 1, 1));
}

}  // namespace skintest
