// Controls the skin tests hand to skinners of their own: a framework
// control over any system window class, and another library's page control
// that takes tab pictures.
#pragma once

#include "platform/Win.h"

#include "platform/Controls.h"
#include "platform/Graphics.h"

namespace skintest {

// The framework names a control's window class after the control class:
// use each class (or a subclass of it) with one system class only.
class TSkinTestWindowed : public TWinControl {
  KESTR_CLASS(TSkinTestWindowed, TWinControl)
public:
  TSkinTestWindowed(TComponent* owner, const wchar_t* cls, DWORD style) : TWinControl(owner), cls_(cls), style_(style)
  {
  }

protected:
  void CreateParams(TCreateParams& params) override
  {
    TWinControl::CreateParams(params);
    CreateSubClass(params, cls_);
    params.Style |= style_;
  }

private:
  const wchar_t* cls_;
  DWORD style_;
};

class TSkinTestAdvPage : public TCustomControl {
  KESTR_CLASS(TSkinTestAdvPage, TCustomControl)
public:
  static void Publish(TPublisher<TSkinTestAdvPage>& p)
  {
    p.Property(L"TabBackGround", &TSkinTestAdvPage::back);
    p.Property(L"TabBackGroundActive", &TSkinTestAdvPage::active);
  }
  explicit TSkinTestAdvPage(TComponent* owner) : TCustomControl(owner), back(new TBitmap), active(new TBitmap) {}
  ~TSkinTestAdvPage() override
  {
    delete back;
    delete active;
  }
  TBitmap* back;
  TBitmap* active;
};

}  // namespace skintest
