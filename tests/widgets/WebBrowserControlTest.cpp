// The browser control as an OLE container: creation and in-place
// activation in a form, events, navigation refusals, the window kept over
// a re-creation, and a site that outlives its control.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Forms.h"
#include "tests/support/Pump.h"
#include "widgets/WebBrowserControl.h"
#include "tests/support/Owned.h"

using namespace kestr::test;

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// Each test gets its own 400x300 form at (10,10), freed through FreeDeleter when the pointer
// leaves scope. The browsers are created with the form as owner and are never deleted by the tests
// themselves.
std::unique_ptr<TForm, FreeDeleter> MakeForm()
{
  std::unique_ptr<TForm, FreeDeleter> form(new TForm(nullptr));
  form->SetBounds(10, 10, 400, 300);
  return form;
}

// The buffer starts zeroed, so a failed lookup returns an empty name. Longer names are cut to 63
// characters.
std::wstring ClassOf(HWND window)
{
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

}  // namespace

TEST(WebBrowserControl, BrowserWindowIsTheControlsWindowInsideItsParent)
{
  auto form = MakeForm();
  auto* browser = new TWebBrowser(form.get());
  browser->SetParent(form.get());
  browser->SetBounds(5, 6, 200, 100);
  form->Show();
  HWND window = browser->Handle();
  ASSERT_TRUE(window);
  EXPECT_EQ(ClassOf(window), L"Shell Embedding");
  EXPECT_EQ(GetParent(window), form->Handle());
  EXPECT_EQ(FindControl(window), browser);
  RECT r;
  GetWindowRect(window, &r);
  // Mapping two points turns the screen rectangle into form client coordinates, so it can be
  // compared with the (5, 6) passed to SetBounds.
  MapWindowPoints(HWND_DESKTOP, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.right - r.left, 200);
  // Bounds set after the window exists must resize the live window too.
  browser->SetBounds(0, 0, 300, 150);
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 150);
}

TEST(WebBrowserControl, NavigationFiresEventsAndCancelHolds)
{
  auto form = MakeForm();
  auto* browser = new TWebBrowser(form.get());
  browser->SetParent(form.get());
  form->Show();
  std::vector<std::wstring> seen;
  bool cancel = false;
  browser->OnBeforeNavigate2 =
      TEWBBeforeNavigate2Event::From([&](TObject* sender, IDispatch* disp, const std::wstring& url, int,
                                         const std::wstring&, const VARIANT&, const std::wstring&, bool& c) {
        EXPECT_EQ(sender, browser);
        EXPECT_NE(disp, nullptr);
        seen.push_back(url);
        // The same handler lets the first navigation through and, once `cancel` is set, refuses
        // the second one.
        c = cancel;
      });
  // Without an HTML engine a page ends in an error, not in completion.
  bool completed = false;
  browser->OnNavigateComplete2 =
      TEWBNavigateCompleteEvent::From([&](TObject*, IDispatch*, const std::wstring&) { completed = true; });
  browser->OnNavigateError = TEWBNavigateErrorEvent::From(
      [&](TObject*, IDispatch*, const std::wstring&, const std::wstring&, int, bool&) { completed = true; });
  browser->Navigate(L"about:blank");
  ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0], L"about:blank");
  ASSERT_TRUE(PumpUntil([&] { return completed; }));
  EXPECT_EQ(browser->LocationURL(), L"about:blank");

  // The second navigation is refused in BeforeNavigate2. Neither completion nor error may follow,
  // and the location must stay on the first page.
  cancel = true;
  seen.clear();
  completed = false;
  browser->Navigate(L"http://127.0.0.1:9/cancelled");
  ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
  // The pause gives a late completion or error time to arrive before the test checks that none
  // did.
  PumpFor(200);
  EXPECT_FALSE(completed);
  EXPECT_EQ(browser->LocationURL(), L"about:blank");
}

TEST(WebBrowserControl, HistoryRefusalRaisesOleError)
{
  auto form = MakeForm();
  auto* browser = new TWebBrowser(form.get());
  browser->SetParent(form.get());
  form->Show();
  // A fresh browser has no history, so both calls must report the refusal as EOleSysError.
  EXPECT_THROW(browser->GoBack(), EOleSysError);
  EXPECT_THROW(browser->GoForward(), EOleSysError);
}

TEST(WebBrowserControl, BooleanPropertiesGoStraightThrough)
{
  auto form = MakeForm();
  auto* browser = new TWebBrowser(form.get());
  browser->SetParent(form.get());
  // These properties are used before the form is ever shown.
  browser->SetBoolProperty(kDispIdSilent, true);
  EXPECT_TRUE(browser->GetBoolProperty(kDispIdSilent));
  browser->SetBoolProperty(kDispIdSilent, false);
  EXPECT_FALSE(browser->GetBoolProperty(kDispIdSilent));
  // An unknown dispatch id must throw instead of returning an empty value.
  EXPECT_THROW(browser->GetProperty(987654), EOleSysError);
  ComPtr<IDispatch> app = browser->AutomationObject();
  ASSERT_TRUE(app);
  // The automation object is the browser itself.
  ComPtr<IWebBrowser2> same = app.As<IWebBrowser2>(IID_IWebBrowser2);
  // Comparing IUnknown pointers is how COM identity is checked across interfaces.
  ComPtr<IUnknown> a = same.As<IUnknown>(IID_IUnknown);
  ComPtr<IUnknown> b = ComPtr<IWebBrowser2>(browser->DefaultInterface()).As<IUnknown>(IID_IUnknown);
  EXPECT_EQ(a.Get(), b.Get());
}

TEST(WebBrowserControl, RecreatingTheParentKeepsTheBrowserWindow)
{
  auto form = MakeForm();
  auto* browser = new TWebBrowser(form.get());
  browser->SetParent(form.get());
  browser->SetBounds(10, 10, 150, 80);
  form->Show();
  HWND before = browser->Handle();
  browser->Navigate(L"about:blank");
  PumpFor(100);
  // The form's window is destroyed and created again. The browser must keep its HWND, be parented
  // to the new form handle, keep its page, and report no parked window.
  form->RecreateWnd();
  HWND after = browser->Handle();
  EXPECT_EQ(before, after);
  EXPECT_EQ(GetParent(after), form->Handle());
  EXPECT_EQ(FindControl(after), browser);
  EXPECT_EQ(browser->ParkedWindow(), nullptr);
  EXPECT_EQ(browser->LocationURL(), L"about:blank");
  RECT r;
  GetWindowRect(after, &r);
  EXPECT_EQ(r.right - r.left, 150);
}

TEST(WebBrowserControl, SiteOutlivingItsControlAnswersUnexpected)
{
  IOleClientSite* site = nullptr;
  IOleInPlaceSite* inPlace = nullptr;
  {
    auto form = MakeForm();
    auto* browser = new TWebBrowser(form.get());
    browser->SetParent(form.get());
    form->Show();
    browser->HandleNeeded();
    site = browser->Site();
    // The extra reference keeps the site alive after the block frees the form and its browser.
    site->AddRef();
    ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)), S_OK);
    HWND container = nullptr;
    EXPECT_EQ(inPlace->GetWindow(&container), S_OK);
    EXPECT_EQ(container, form->Handle());
  }
  // The out value starts non-null, so the test can see that the orphaned site clears it as it
  // answers E_UNEXPECTED.
  HWND container = reinterpret_cast<HWND>(1);
  EXPECT_EQ(inPlace->GetWindow(&container), E_UNEXPECTED);
  EXPECT_EQ(container, nullptr);
  IDispatch* ambient = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)), S_OK);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  // Ambient properties read through the site's IDispatch must fail the same way.
  EXPECT_EQ(
      ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
      E_UNEXPECTED);
  ambient->Release();
  inPlace->Release();
  // Three references were taken here (AddRef and two QueryInterface calls). Releasing them must
  // bring the count to zero, so nothing else still holds the site.
  EXPECT_EQ(site->Release(), 0u);
}

TEST(WebBrowserControl, FreeingTheFormWithALiveBrowserIsClean)
{
  // Three rounds of freeing a form whose browser is shown and has navigated.
  for (int i = 0; i < 3; ++i) {
    auto form = MakeForm();
    auto* browser = new TWebBrowser(form.get());
    browser->SetParent(form.get());
    form->Show();
    browser->Navigate(L"about:blank");
    PumpFor(50);
  }
  // A browser that never had a window goes as well.
  auto* lone = new TWebBrowser(nullptr);
  // The browser is created without a parent or window, then freed.
  lone->DefaultInterface();
  lone->Free();
  SUCCEED();
}
