// TUniForm (the base of every window of the program), TUniApplication (the
// application's wide title and hint) and WideMessageBox.
#pragma once

#include "platform/Win.h"

#include <string>

#include "platform/Forms.h"
#include "widgets/UniControls.h"

// A form in a Unicode window class ("TUniForm1.UnicodeClass" for
// TUniForm1) whose layout is read up to TUniForm; wide Caption and Hint as
// every form has, plus the older "CaptionW"/"Caption_UTF7" stored values.
class TUniForm : public TForm {
  KESTR_CLASS(TUniForm, TForm)
public:
  explicit TUniForm(TComponent* owner) : TForm(owner) {}

  const TClassInfo& LayoutRootClass() const override;
  void DefineProperties(TFiler& filer) override;
  void Dispatch(TMessage& msg) override;
  void DefaultHandler(TMessage& msg) override;

protected:
  // In the Unicode class, without the layered style at first; a set
  // AlphaBlend or TransparentColor is applied again afterwards.
  void CreateWindowHandle(const TCreateParams& params) override;
};

// The application's wide title and hint, one per process (made on first
// use, which start-up does).
class TUniApplication : public TComponent {
  KESTR_CLASS(TUniApplication, TComponent)
public:
  explicit TUniApplication(TComponent* owner) : TComponent(owner) {}

  std::wstring Title() const;
  void SetTitle(const std::wstring& value);
  std::wstring Hint() const;
  void SetHint(const std::wstring& value);
};

TUniApplication& UniApplication();

// MessageBoxW owned by the active window, else the application's last
// active pop-up, else the application window. While it shows, the other
// windows are disabled; when the active window is on another monitor than
// the application window, the application window moves to that monitor's
// centre meanwhile. All of this is undone also when the box raises. For an
// application that reads right to left the box does too (MB_RTLREADING).
int WideMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags);

// The call that shows the box (MessageBoxW); tests put their own in place.
extern int (*WideMessageBoxCall)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);

// The monitor nearest to a window and its rectangle (MonitorFromWindow,
// GetMonitorInfo): a null monitor when there is none.
struct TWindowMonitor {
  HMONITOR monitor = nullptr;
  RECT rect{};
};
// How WideMessageBox finds the monitors of the active and the application
// window; tests that need more monitors than the display has put a layout
// of their own in place.
extern TWindowMonitor (*WideMessageBoxMonitorCall)(HWND window);
