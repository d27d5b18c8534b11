/*
 * Registers the status bar and gives it the wide status window class and wide panels. Dispatch
 * answers the window-text messages from SimpleText before the window handles them.
 */
#include "widgets/UniStatusBar.h"

#include <algorithm>

namespace {

RegisterComponentClass<TUniStatusBar> registerUniStatusBar;

}  // namespace

int LinkUniStatusBar()
{
  return 0;
}

void TUniStatusPanel::DefineProperties(TFiler& filer)
{
  TStatusPanel::DefineProperties(filer);
  // The wide properties are defined after the inherited ones.
  DefineWideProperties(filer, this);
}

void TUniCustomStatusBar::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle_ComCtl(this, params, STATUSCLASSNAMEW);
}

TStatusPanels* TUniCustomStatusBar::CreatePanels()
{
  return new TUniStatusPanels(this);
}

void TUniCustomStatusBar::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_GETTEXTLENGTH:
      msg.Result = static_cast<LRESULT>(SimpleText().size());
      return;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(msg.LParam);
      msg.Result = 0;
      if (!buffer || msg.WParam == 0) return;
      const std::wstring& text = SimpleText();
      // WParam counts the terminating zero, so at most WParam - 1 units fit: a 5-unit buffer gets
      // "Read" of "Ready" and the result is 4.
      size_t n = std::min(text.size(), static_cast<size_t>(msg.WParam) - 1);
      std::copy_n(text.data(), n, buffer);
      buffer[n] = 0;
      msg.Result = static_cast<LRESULT>(n);
      return;
    }
    default:
      TUniComCtl<TCustomStatusBar>::Dispatch(msg);
  }
}
