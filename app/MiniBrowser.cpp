/*
 * Implements the mini browser form. ShowPage loads a page into the visible browser and shows the
 * form, and the toolbar buttons go back, go forward, refresh and close on that same browser. When
 * a page asks for a new window, it is handed the hidden browser, whose navigation is cancelled and
 * redirected into the visible one, so every page opens in one window. Both close paths load a
 * blank page first.
 */
#include "app/MiniBrowser.h"

TUniForm15* UniForm15 = nullptr;

namespace {

RegisterComponentClass<TUniForm15> registerForm;

const wchar_t* const BlankPage = L"about:blank";

// Without history there is nowhere to go: the browser's refusal is no error.
template <typename F>
void Quietly(F&& step)
{
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void TUniForm15::Publish(TPublisher<TUniForm15>& p)
{
  p.Field(L"UniPanel1", &TUniForm15::UniPanel1);
  p.Field(L"UniSpeedButton1", &TUniForm15::UniSpeedButton1);
  p.Field(L"UniSpeedButton2", &TUniForm15::UniSpeedButton2);
  p.Field(L"UniSpeedButton3", &TUniForm15::UniSpeedButton3);
  p.Field(L"UniSpeedButton5", &TUniForm15::UniSpeedButton5);
  p.Field(L"HostedBrowser1", &TUniForm15::HostedBrowser1);
  p.Field(L"HostedBrowser2", &TUniForm15::HostedBrowser2);
  p.Method(L"UniSpeedButton1Click", &TUniForm15::UniSpeedButton1Click);
  p.Method(L"UniSpeedButton2Click", &TUniForm15::UniSpeedButton2Click);
  p.Method(L"UniSpeedButton3Click", &TUniForm15::UniSpeedButton3Click);
  p.Method(L"UniSpeedButton5Click", &TUniForm15::UniSpeedButton5Click);
  p.Method(L"UniFormClose", &TUniForm15::UniFormClose);
  p.Method(L"HostedBrowser1TitleChange", &TUniForm15::HostedBrowser1TitleChange);
  p.Method(L"HostedBrowser1NewWindow2", &TUniForm15::HostedBrowser1NewWindow2);
  p.Method(L"HostedBrowser2BeforeNavigate2", &TUniForm15::HostedBrowser2BeforeNavigate2);
}

void TUniForm15::ShowPage(const std::wstring& url)
{
  // A minimized form that is still visible is restored; a form not yet created or hidden is shown
  // by Show below.
  if (HandleAllocated() && IsWindowVisible(Handle())) ShowWindow(Handle(), SW_SHOWNORMAL);
  HostedBrowser1->Navigate(url);
  Show();
}

void TUniForm15::UniSpeedButton1Click(TObject*)
{
  Quietly([&] { HostedBrowser1->GoBack(); });
}

void TUniForm15::UniSpeedButton2Click(TObject*)
{
  Quietly([&] { HostedBrowser1->GoForward(); });
}

void TUniForm15::UniSpeedButton3Click(TObject*)
{
  Quietly([&] { HostedBrowser1->Refresh(); });
}

void TUniForm15::UniSpeedButton5Click(TObject*)
{
  // Loading the blank page unloads the current one before the form closes.
  Quietly([&] { HostedBrowser1->Navigate(BlankPage); });
  Close();
}

void TUniForm15::UniFormClose(TObject*, TCloseAction&)
{
  Quietly([&] { HostedBrowser1->Navigate(BlankPage); });
  // Lets the blank-page navigation run before the close goes on; this runs on every close,
  // including the title bar's.
  Application->ProcessMessages();
}

void TUniForm15::HostedBrowser1TitleChange(TObject*, const std::wstring& text)
{
  // A page's title, as the page wrote it: one line in the caption.
  SetCaption(ControlsAsBlanks(text));
  Application->ProcessMessages();
}

void TUniForm15::HostedBrowser1NewWindow2(TObject*, IDispatch*& disp, bool&)
{
  // The event hands the object on with a reference of its own.
  ComPtr<IDispatch> automation = HostedBrowser2->AutomationObject();
  // The new window's navigation now reaches HostedBrowser2 and its BeforeNavigate2 handler.
  disp = automation.Get();
}

void TUniForm15::HostedBrowser2BeforeNavigate2(TObject*, IDispatch*, const std::wstring& url, int,
                                               const std::wstring&, const VARIANT&, const std::wstring&,
                                               bool& cancel)
{
  // The URL moves to the visible browser, and cancelling keeps the hidden one from ever loading a
  // page.
  HostedBrowser1->Navigate(url);
  cancel = true;
}
