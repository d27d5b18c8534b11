// TUniPageControl and TUniTabSheet: pages whose wide captions are the tab
// texts; Alt + a caption's "&" hot key shows that page.
#pragma once

#include "platform/PageControl.h"
#include "widgets/UniComCtrls.h"

class TUniPageControl : public TUniComCtl<TPageControl> {
  KESTR_CLASS(TUniPageControl, TUniComCtl<TPageControl>)
public:
  explicit TUniPageControl(TComponent* owner) : TUniComCtl<TPageControl>(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  // The hot key as the keyboard in force types it (IsWideCharAccel).
  bool IsPageAccel(wchar_t ch, const std::wstring& caption) override;
};

// A page: a Unicode window of its own (no system class under it).
class TUniTabSheet : public TUniComCtl<TTabSheet> {
  KESTR_CLASS(TUniTabSheet, TUniComCtl<TTabSheet>)
public:
  explicit TUniTabSheet(TComponent* owner) : TUniComCtl<TTabSheet>(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

int LinkUniPageControl();
inline const int kLinkUniPageControl = LinkUniPageControl();
