// Browsers read from a layout, wired as a small browser window: a page that
// asks for a new window gets the hidden browser, whose navigation is
// handed to the visible one.
#include <gtest/gtest.h>

#include "tests/support/Pump.h"
#include "tests/widgets/BrowserTestUtil.h"
#include "widgets/HostedBrowser.h"

#include <exdispid.h>

#include <vector>

using namespace kestr::test;

namespace {

class TBrowserLayoutForm : public TForm {
  KESTR_CLASS(TBrowserLayoutForm, TForm)
public:
  static void Publish(TPublisher<TBrowserLayoutForm>& p)
  {
    p.Field(L"HostedBrowser1", &TBrowserLayoutForm::HostedBrowser1);
    p.Field(L"HostedBrowser2", &TBrowserLayoutForm::HostedBrowser2);
    p.Method(L"HostedBrowser1TitleChange", &TBrowserLayoutForm::HostedBrowser1TitleChange);
    p.Method(L"HostedBrowser1NewWindow2", &TBrowserLayoutForm::HostedBrowser1NewWindow2);
    p.Method(L"HostedBrowser2BeforeNavigate2", &TBrowserLayoutForm::HostedBrowser2BeforeNavigate2);
  }
  using TForm::TForm;

  void HostedBrowser1TitleChange(TObject*, const std::wstring& text) { SetCaption(text); }
  void HostedBrowser1NewWindow2(TObject*, IDispatch*& disp, bool&)
  {
    ComPtr<IDispatch> automation = HostedBrowser2->AutomationObject();
    disp = automation.Get();
  }
  void HostedBrowser2BeforeNavigate2(TObject*, IDispatch*, const std::wstring& url, int, const std::wstring&,
                                     const VARIANT&, const std::wstring&, bool& cancel)
  {
    handedOver.push_back(url);
    HostedBrowser1->Navigate(url);
    cancel = true;
  }

  THostedBrowser* HostedBrowser1 = nullptr;
  THostedBrowser* HostedBrowser2 = nullptr;
  std::vector<std::wstring> handedOver;
};

}  // namespace

TEST(BrowserLayout, BrowsersReadFromALayoutWithTheirEvents)
{
  std::unique_ptr<TBrowserLayoutForm, FreeDeleter> form(TCustomForm::Create<TBrowserLayoutForm>(nullptr));
  THostedBrowser* visible = form->HostedBrowser1;
  THostedBrowser* hidden = form->HostedBrowser2;
  ASSERT_TRUE(visible && hidden);
  EXPECT_FALSE(visible->Silent());
  EXPECT_EQ(visible->DialogBoxes()->NewCaption, L"岚鹊");
  EXPECT_EQ(visible->DisabledPopupMenuItems, (TPopupMenuItems{rcsViewSource, rcsProperties}));
  EXPECT_FALSE(hidden->Visible());
  EXPECT_TRUE(visible->HookedOwnerForm());
  form->Show();
  EXPECT_EQ(visible->Width(), form->ClientWidth());

  // The title reaches the caption.
  DISPPARAMS title{};
  OleVariant text(std::wstring(L"页面标题"));
  title.rgvarg = text.Ptr();
  title.cArgs = 1;
  visible->InvokeEvent(DISPID_TITLECHANGE, &title);
  EXPECT_EQ(form->Caption(), L"页面标题");

  // A new window: the visible browser is given the hidden one's automation
  // object (with a reference of its own) ...
  const NewWindowAnswer answer = FireNewWindow(visible);
  ASSERT_NE(answer.target.Get(), nullptr);
  ComPtr<IUnknown> a = answer.target.As<IUnknown>(IID_IUnknown);
  ComPtr<IUnknown> b = ComPtr<IWebBrowser2>(hidden->DefaultInterface()).As<IUnknown>(IID_IUnknown);
  EXPECT_EQ(a.Get(), b.Get());

  // ... whose navigation goes to the visible browser instead.
  std::vector<std::wstring> shown;
  visible->OnBeforeNavigate2 =
      TEWBBeforeNavigate2Event::From([&](TObject*, IDispatch*, const std::wstring& url, int, const std::wstring&,
                                         const VARIANT&, const std::wstring&, bool& c) {
        shown.push_back(url);
        c = true;  // no traffic in this test
      });
  hidden->Navigate(L"http://127.0.0.1:9/popup");
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(form->handedOver, (std::vector<std::wstring>{L"http://127.0.0.1:9/popup"}));
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"http://127.0.0.1:9/popup"}));
}
