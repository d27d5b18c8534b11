// The mini browser: a small window that shows the maker's pages. A page that
// asks for a new window opens in the same visible browser.
#pragma once

#include <string>

#include "widgets/HostedBrowser.h"
#include "widgets/UniButtons.h"
#include "widgets/UniExtCtrls.h"
#include "widgets/UniForms.h"

class TUniForm15 : public TUniForm {
  KESTR_CLASS(TUniForm15, TUniForm)
public:
  static void Publish(TPublisher<TUniForm15>& p);
  explicit TUniForm15(TComponent* owner) : TUniForm(owner) {}

  // Shows the window on a page (restored first when it is already visible).
  void ShowPage(const std::wstring& url);

  void UniSpeedButton1Click(TObject* sender);
  void UniSpeedButton2Click(TObject* sender);
  void UniSpeedButton3Click(TObject* sender);
  void UniSpeedButton5Click(TObject* sender);
  void UniFormClose(TObject* sender, TCloseAction& action);
  void HostedBrowser1TitleChange(TObject* sender, const std::wstring& text);
  void HostedBrowser1NewWindow2(TObject* sender, IDispatch*& disp, bool& cancel);
  void HostedBrowser2BeforeNavigate2(TObject* sender, IDispatch* disp, const std::wstring& url, int flags,
                                     const std::wstring& targetFrame, const VARIANT& postData,
                                     const std::wstring& headers, bool& cancel);

  TUniPanel* UniPanel1 = nullptr;              // the button bar
  TUniSpeedButton* UniSpeedButton1 = nullptr;  // "后退"
  TUniSpeedButton* UniSpeedButton2 = nullptr;  // "前进"
  TUniSpeedButton* UniSpeedButton3 = nullptr;  // "刷新"
  TUniSpeedButton* UniSpeedButton5 = nullptr;  // "关闭"
  THostedBrowser* HostedBrowser1 = nullptr;    // the one shown
  THostedBrowser* HostedBrowser2 = nullptr;    // hidden: takes new windows
};

extern TUniForm15* UniForm15;
