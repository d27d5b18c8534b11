// Wide text of controls: Unicode window classes, text across window
// re-creation (also under code page 1252), synced strings, the creation
// marker after a refused window, hot keys, hints and the older stored forms.
#include <gtest/gtest.h>

#include <memory>

#include "platform/LayoutReader.h"
#include "widgets/UniControls.h"
#include "widgets/UniForms.h"
#include "widgets/UniGraphUtils.h"
#include "tests/support/Owned.h"

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// A custom control that counts CM_TEXTCHANGED, can refuse its own creation, and can be given a
// parent window other than its control's.
class TUniTestPanel : public TCustomControl {
  KESTR_CLASS(TUniTestPanel, TCustomControl)
public:
  explicit TUniTestPanel(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 100, 40); }
  int textChanges = 0;
  bool refuseCreation = false;
  HWND forcedParent = nullptr;

  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == CM_TEXTCHANGED) ++textChanges;
    // Answering WM_NCCREATE with FALSE makes the system fail the window's creation after the
    // window procedure has run.
    if (msg.Msg == WM_NCCREATE && refuseCreation) {
      msg.Result = FALSE;
      return;
    }
    TCustomControl::Dispatch(msg);
  }

protected:
  void CreateParams(TCreateParams& params) override
  {
    TCustomControl::CreateParams(params);
    // Replaces the parent window the framework chose, so creation can be given a parent that is
    // not there.
    if (forcedParent) params.WndParent = forcedParent;
  }
  // An empty name: no system class is subclassed.
  void CreateWindowHandle(const TCreateParams& params) override { CreateUnicodeHandle(this, params, L""); }
};

// A control that subclasses the system EDIT class and records each character KeyPress receives.
class TUniTestEdit : public TWinControl {
  KESTR_CLASS(TUniTestEdit, TWinControl)
public:
  explicit TUniTestEdit(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 160, 24); }
  std::wstring pressed;

protected:
  void CreateParams(TCreateParams& params) override
  {
    TWinControl::CreateParams(params);
    CreateSubClass(params, L"EDIT");
    // Without ES_AUTOHSCROLL, an edit refuses characters once its text fills the width.
    params.Style |= ES_AUTOHSCROLL;
  }
  void CreateWindowHandle(const TCreateParams& params) override { CreateUnicodeHandle(this, params, L"EDIT"); }
  void KeyPress(wchar_t& key) override { pressed += key; }
};

class TUniTestForm : public TUniForm {
  KESTR_CLASS(TUniTestForm, TUniForm)
public:
  using TUniForm::TUniForm;
  // Counts the message the unit sends after a form's window has been destroyed.
  int destroyWindowMessages = 0;
  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == UniControlsDestroyWindowMessage()) ++destroyWindowMessages;
    TUniForm::Dispatch(msg);
  }
};

// Publishes Mark as a character property, so a stored layout can set it by name.
class TUniStoredForm : public TUniForm {
  KESTR_CLASS(TUniStoredForm, TUniForm)
public:
  static void Publish(TPublisher<TUniStoredForm>& p) { p.Property(L"Mark", &TUniStoredForm::Mark); }
  using TUniForm::TUniForm;
  wchar_t Mark = 0;
};

// Adds nothing of its own; it tests whether a derived form applies its ancestor's stored texts.
class TUniStoredChildForm : public TUniStoredForm {
  KESTR_CLASS(TUniStoredChildForm, TUniStoredForm)
public:
  using TUniStoredForm::TUniStoredForm;
};

std::wstring ClassNameOf(HWND window)
{
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring WindowText(HWND window)
{
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Outside both code page 936 and code page 1252: both become "?" there.
const std::wstring kA = L"\u0915\u0916";  // Devanagari ka kha
const std::wstring kB = L"\u0917\u0918";  // Devanagari ga gha

}  // namespace

// One window class is registered per control class, and each window leads back to its control.
TEST(UniControls, WindowsLiveInTheirUnicodeClassWhichIsRegisteredOnce)
{
  Owned<TUniTestForm> form(new TUniTestForm(nullptr));
  HWND h = form->Handle();
  EXPECT_EQ(ClassNameOf(h), L"TUniTestForm.UnicodeClass");
  EXPECT_TRUE(IsWindowUnicode(h));
  EXPECT_TRUE(IsUnicodeWindow(h));
  EXPECT_EQ(FindControl(h), form.get());
  // The window keeps its control as a window property under the unit's atom.
  EXPECT_EQ(GetPropW(h, MAKEINTATOM(UniControlAtom())), form.get());
  Owned<TUniTestForm> second(new TUniTestForm(nullptr));
  // A second form's window shares the first one's class atom, so the class was not registered
  // twice.
  EXPECT_EQ(GetClassLongW(second->Handle(), GCW_ATOM), GetClassLongW(h, GCW_ATOM));

  auto* panel = new TUniTestPanel(form.get());
  panel->SetParent(form.get());
  auto* edit = new TUniTestEdit(form.get());
  edit->SetParent(form.get());
  // The panel's class name is compared without regard to case.
  EXPECT_EQ(LowerCase(ClassNameOf(panel->Handle())), L"tunitestpanel.unicodeclass");
  EXPECT_EQ(ClassNameOf(edit->Handle()), L"TUniTestEdit.UnicodeClass");
  // The application's own window is not one of these.
  EXPECT_FALSE(IsUnicodeWindow(Application->Handle()));

  // A class of that name left by someone else is replaced.
  WNDCLASSW stale{};
  stale.lpfnWndProc = DefWindowProcW;
  stale.hInstance = GetModuleHandleW(nullptr);
  stale.lpszClassName = L"TUniStalePanel.UnicodeClass";
  ASSERT_TRUE(RegisterClassW(&stale));
  TCreateParams params;
  params.WinClassName = L"TUniStalePanel";
  params.WindowClass.lpfnWndProc = DefWindowProcW;
  std::wstring name;
  // The existing class has DefWindowProcW; afterwards the class of that name has another
  // procedure, so it was replaced.
  RegisterUnicodeClass(params, name);
  EXPECT_EQ(name, L"TUniStalePanel.UnicodeClass");
  WNDCLASSW now{};
  ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), name.c_str(), &now));
  EXPECT_NE(now.lpfnWndProc, DefWindowProcW);

  // The form tells its window's end after the window has gone.
  form->RecreateWnd();
  EXPECT_EQ(form->destroyWindowMessages, 1);
}

TEST(UniControlsCodePage, TextOutsideTheCodePageSurvivesCreationAndRecreation)
{
  Owned<TUniTestForm> form(new TUniTestForm(nullptr));
  auto* panel = new TUniTestPanel(form.get());
  panel->SetParent(form.get());
  const std::wstring caption = kA + L" 中文 Ω 🙂";
  WideSetControlText(panel, caption);  // before the window exists
  EXPECT_FALSE(panel->HandleAllocated());
  EXPECT_EQ(WideGetControlText(panel), caption);
  // Asking for the handle makes the window, and it must receive the text stored before creation,
  // surrogate pair included.
  EXPECT_EQ(WindowText(panel->Handle()), caption);
  form->RecreateWnd();
  EXPECT_EQ(WindowText(panel->Handle()), caption);
  EXPECT_EQ(WideGetControlText(panel), caption);

  // Typed characters reach the window and the key handlers unchanged.
  auto* edit = new TUniTestEdit(form.get());
  edit->SetParent(form.get());
  // Through the message loop, as typing arrives.
  for (wchar_t c : kB + L"文") PostMessageW(edit->Handle(), WM_CHAR, c, 1);
  Application->ProcessMessages();
  // Each posted character reaches KeyPress, and the edit window inserts it as well.
  EXPECT_EQ(edit->pressed, kB + L"文");
  EXPECT_EQ(WideGetControlText(edit), kB + L"文");
  form->RecreateWnd();
  EXPECT_EQ(WideGetControlText(edit), kB + L"文");
}

TEST(UniControlsCodePage, TwoTextsWithOneAnsiFormBothNotify)
{
  // Both texts map to the same ANSI string, so the ANSI value alone cannot tell them apart.
  ASSERT_EQ(WideToString(kA), WideToString(kB));
  // An ANSI value with a wide copy beside it.
  std::string ansi;
  std::wstring wide;
  std::vector<std::string> set;
  auto setter = [&](const std::string& v) {
    set.push_back(v);
    ansi = v;
  };
  SetSyncedWideString(kA, wide, ansi, setter);
  SetSyncedWideString(kB, wide, ansi, setter);
  const std::string q = WideToString(kA);
  // kA sets q. For kB the ANSI form is still q, so the setter is called with "" and then q, and
  // the change is still announced.
  EXPECT_EQ(set, (std::vector<std::string>{q, "", q}));
  // The wide copy gives kB while the ANSI value still reads q.
  EXPECT_EQ(GetSyncedWideString(wide, ansi), kB);
  SetSyncedWideString(kB, wide, ansi, setter);
  EXPECT_EQ(set.size(), 3u);  // no change, no call
  // The ANSI value changed behind the copy's back wins.
  ansi = "plain";
  EXPECT_EQ(GetSyncedWideString(wide, ansi), L"plain");

  // Controls are notified of each change of their wide text.
  Owned<TUniTestForm> form(new TUniTestForm(nullptr));
  auto* panel = new TUniTestPanel(form.get());
  panel->SetParent(form.get());
  // Makes the window first, so each change goes to a live window.
  panel->HandleNeeded();
  WideSetControlText(panel, kA);
  WideSetControlText(panel, kB);
  WideSetControlText(panel, kB);
  // The repeated kB is not a change, so only two notifications come.
  EXPECT_EQ(panel->textChanges, 2);
  EXPECT_EQ(WindowText(panel->Handle()), kB);
}

TEST(UniControls, RefusedWindowsLeaveNoControlMarkedAsBeingCreated)
{
  Owned<TUniTestForm> form(new TUniTestForm(nullptr));
  // The form's window exists, so SetParent makes the child's window at once.
  form->HandleNeeded();
  // With the parent's window there, a child's window is made as it joins.
  // Refused by the system before the window exists (no such parent)...
  auto* orphan = new TUniTestPanel(form.get());
  orphan->forcedParent = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0));
  EXPECT_THROW(orphan->SetParent(form.get()), EOSError);
  // After the failure, no control is left marked as being created.
  EXPECT_EQ(TWinControl::CreationControl(), nullptr);
  EXPECT_FALSE(orphan->HandleAllocated());
  // ...and by the window itself once its procedure ran.
  auto* refused = new TUniTestPanel(form.get());
  refused->refuseCreation = true;
  EXPECT_THROW(refused->SetParent(form.get()), EOSError);
  EXPECT_EQ(TWinControl::CreationControl(), nullptr);
  EXPECT_FALSE(refused->HandleAllocated());
  // The next window is its own control's.
  auto* good = new TUniTestPanel(form.get());
  good->SetParent(form.get());
  EXPECT_EQ(FindControl(good->Handle()), good);
  // Making a later window gives the failed control no handle.
  EXPECT_FALSE(orphan->HandleAllocated());
}

// pos is the 1-based place of the hot key character, 0 if there is none. In "Save &As", A is
// seventh; in "A&&B&c", the doubled ampersand is literal and c is sixth; in "&a&b", the last
// single ampersand wins; and the key matches without regard to case.
TEST(UniControls, HotKeysAndHints)
{
  struct Case {
    const wchar_t* caption;
    wchar_t key;
    bool accel;
    int pos;
  } cases[] = {
      {L"&File", L'f', true, 2},  {L"Save &As", L'A', true, 7},     {L"&&Save", L's', false, 0},
      {L"A&&B&c", L'C', true, 6}, {L"中&文", L'文', true, 3},       {L"No hot key", L'n', false, 0},
      {L"&a&b", L'b', true, 4},   {L"ends with &", L'&', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "caption " << WideToString(c.caption));
    EXPECT_EQ(IsWideCharAccel(c.key, c.caption), c.accel);
    EXPECT_EQ(WideGetHotkeyPos(c.caption), c.pos);
    // The plain IsAccel must agree with the wide test on every case.
    EXPECT_EQ(IsAccel(c.key, c.caption), c.accel);
  }
  EXPECT_EQ(WideGetHotkey(L"Save &As"), L"A");

  // A hint splits at its first bar; with no bar, both parts are the whole text.
  EXPECT_EQ(WideGetShortHint(L"短|长的说明"), L"短");
  EXPECT_EQ(WideGetLongHint(L"短|长的说明"), L"长的说明");
  EXPECT_EQ(WideGetShortHint(L"a|b|c"), L"a");
  EXPECT_EQ(WideGetLongHint(L"a|b|c"), L"b|c");
  EXPECT_EQ(WideGetShortHint(L"whole"), L"whole");
  EXPECT_EQ(WideGetLongHint(L"whole"), L"whole");
  Owned<TUniTestForm> form(new TUniTestForm(nullptr));
  auto* panel = new TUniTestPanel(form.get());
  panel->SetParent(form.get());
  WideSetControlHint(form.get(), L"窗体|提示");
  // The panel has no hint, so the form's is found.
  EXPECT_EQ(WideGetHintFromParents(panel), L"窗体|提示");
  WideSetControlHint(panel, L"面板");
  EXPECT_EQ(WideGetHintFromParents(panel), L"面板");
  THintInfo info;
  info.HintWindowClass = &THintWindow::StaticClassInfo();
  // Showing the hint swaps in the wide hint window class, takes the panel's hint as its text and
  // points HintData at the info itself.
  UniControlHintShow(panel, info);
  EXPECT_EQ(info.HintWindowClass, &TUniCustomHintWindow::StaticClassInfo());
  EXPECT_EQ(info.HintStr, L"面板");
  EXPECT_EQ(info.HintData, &info);
}

TEST(UniControls, OlderStoredFormsOfWideTextsAreRead)
{
  // Made through TCustomForm::Create, so the wide caption, hint and Mark are expected from the
  // class's stored forms.
  std::unique_ptr<TUniStoredForm, FreeDeleter> form(TCustomForm::Create<TUniStoredForm>(nullptr));
  EXPECT_EQ(form->Caption(), L"宽字符 Ω");
  EXPECT_EQ(form->Hint(), L"中文");
  EXPECT_EQ(form->Mark, L'✓');
  // An inherited form does not apply its ancestor's older forms.
  std::unique_ptr<TUniStoredChildForm, FreeDeleter> child(TCustomForm::Create<TUniStoredChildForm>(nullptr));
  EXPECT_EQ(child->Caption(), L"plain");
  EXPECT_EQ(child->Hint(), L"child hint");
  EXPECT_EQ(child->Mark, 0);
  // A character holds one character.
  std::unique_ptr<TUniStoredForm, FreeDeleter> bad(new TUniStoredForm(nullptr));
  try {
    // Reading two characters into the character property must raise EReadError with an invalid
    // value message.
    ReadComponentText(L"object F: TUniStoredForm\n  MarkW = 'ab'\nend\n", bad.get());
    FAIL() << "two characters were taken for one";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find(L"Invalid property value"), std::wstring::npos);
  }
}

TEST(UniControls, CanvasTextMovesThePenByItsWidth)
{
  TBitmap bitmap(200, 40, pf24bit);
  TCanvas* canvas = bitmap.Canvas();
  // Width and height must be measured for wide text.
  int width = WideCanvasTextWidth(canvas, L"中文 Ω");
  EXPECT_GT(width, 0);
  EXPECT_GT(WideCanvasTextHeight(canvas, L"中文 Ω"), 0);
  canvas->Font()->SetColor(clBlack);
  WideCanvasTextOut(canvas, 5, 5, L"中文 Ω");
  // Drawing moves the pen right by the measured width, not down.
  EXPECT_EQ(canvas->PenPos().x, 5 + width);
  EXPECT_EQ(canvas->PenPos().y, 5);
  // Counts black pixels in the text's box to show glyphs were drawn; more than 10 leaves room for
  // small fonts.
  int dark = 0;
  for (int y = 5; y < 35; ++y)
    for (int x = 5; x < 5 + width; ++x)
      if (canvas->Pixel(x, y) == clBlack) ++dark;
  EXPECT_GT(dark, 10);
}
