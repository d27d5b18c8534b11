// The form skinner: attaching, control selection, frame objects, restoring.
#include "skin/SkinForm.h"

#include <algorithm>
#include <functional>

#include "engine/CodePage.h"
#include "platform/Forms.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "platform/TypInfo.h"
#include "skin/SkinDlg.h"
#include "skin/SkinMenuBar.h"
#include "skin/SkinPaintUtil.h"
#include "skin/SkinComBox.h"
#include "skin/SkinListView.h"
#include "skin/SkinScrollbar.h"
#include "skin/SkinSubclass.h"
#include "skin/SkinTab.h"

using skinpaint::Height;
using skinpaint::Width;

namespace {

// The icon a window answers for its caption: the small one, else the big.
// An owner may belong to another thread: one that does not answer soon
// gives none.
HICON WindowIcon(HWND window)
{
  // ICON_SMALL is asked first. A send that fails, times out or returns zero moves on to ICON_BIG,
  // and nullptr means neither kind answered.
  for (WPARAM kind : {ICON_SMALL, ICON_BIG}) {
    DWORD_PTR icon = 0;
    if (SendMessageTimeoutW(window, WM_GETICON, kind, 0, SMTO_ABORTIFHUNG, 500, &icon) && icon)
      return reinterpret_cast<HICON>(icon);
  }
  return nullptr;
}

bool IsWindows9x()
{
  // The same GetVersion high-bit test that picks the transparent-copy method in skin/SkinDraw.cpp.
  return (GetVersion() & 0x80000000u) != 0;
}

int MajorVersion()
{
  // The major version is the low byte of GetVersion's low word.
  return static_cast<int>(LOBYTE(LOWORD(GetVersion())));
}

std::wstring Upper(std::wstring_view s)
{
  std::wstring out(s);
  // Converted one character at a time with towupper, so the class-name rules below match whatever
  // case a class was declared in.
  for (wchar_t& c : out) c = static_cast<wchar_t>(towupper(c));
  return out;
}

std::wstring Lower(std::wstring_view s)
{
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(towlower(c));
  return out;
}

bool StartsWith(std::wstring_view s, std::wstring_view prefix)
{
  // substr never reads past the end, so a prefix longer than s simply fails to match.
  return s.substr(0, prefix.size()) == prefix;
}

// The control skinners this build has, by class name. Skinners made by
// other units are found through the class registry when they register.
using TSkinnerFactory = TSkinControl* (*)(TComponent*);
// One factory per skinner class, so the table can hold plain function pointers.
template <typename T>
TSkinControl* Make(TComponent* owner)
{
  return new T(owner);
}

struct KnownSkinner {
  const wchar_t* name;
  TSkinnerFactory make;
};

// CreateSkinner searches this table in order by exact, case-sensitive name. A name not listed
// falls through to the component registry.
const KnownSkinner kKnownSkinners[] = {
    {L"TSkinButton", &Make<TSkinButton>},
    {L"TSkinBitButton", &Make<TSkinBitButton>},
    {L"TSkinSpeedButton", &Make<TSkinSpeedButton>},
    {L"TSkinMenuButton", &Make<TSkinMenuButton>},
    {L"TSkinMP", &Make<TSkinMP>},
    {L"TSkinGroupBox", &Make<TSkinGroupBox>},
    {L"TSkinBox", &Make<TSkinBox>},
    {L"TSkinCheckBox", &Make<TSkinCheckBox>},
    {L"TSkinRadioButton", &Make<TSkinRadioButton>},
    {L"TSkinBoxH", &Make<TSkinBoxH>},
    {L"TSkinSizer", &Make<TSkinSizer>},
    {L"TSkinTabSheet", &Make<TSkinTabSheet>},
    {L"TSkinObjImage", &Make<TSkinObjImage>},
    {L"TSkinEdit", &Make<TSkinEdit>},
    {L"TSkinProgress", &Make<TSkinProgress>},
    {L"TSkinStatusBar", &Make<TSkinStatusBar>},
    {L"TSkinTrackBar", &Make<TSkinTrackBar>},
    {L"TSkinUpDown", &Make<TSkinUpDown>},
    {L"TSkinComBox", &Make<TSkinComBox>},
    {L"TSkinDateTime", &Make<TSkinDateTime>},
    {L"TSkinScrollbar", &Make<TSkinScrollbar>},
    {L"TSkinListView", &Make<TSkinListView>},
    {L"TSkinTab", &Make<TSkinTab>},
    {L"TSkinTab31", &Make<TSkinTab31>},
    {L"TSkinTabBtn", &Make<TSkinTabBtn>},
    {L"TSkinAdvPage", &Make<TSkinAdvPage>},
};

// A scroll-bar control: the framework's class of that name, or a control
// whose window is a scroll bar (it answers a scroll bar's own query).
bool IsScrollBarControl(TControl* control)
{
  if (!control) return false;
  // The class name is compared without regard to case.
  if (_wcsicmp(control->ClassName().c_str(), L"TScrollBar") == 0) return true;
  auto* w = dynamic_cast<TWinControl*>(control);
  // A control without a window cannot be queried.
  if (!w || !w->HandleAllocated()) return false;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  // A nonzero answer to SBM_GETSCROLLINFO is taken to mean a scroll bar.
  return SendMessageW(w->Handle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

// The control or one of its parents is hidden and has not had its window
// made.
bool WaitsForWindow(TControl* control)
{
  // Starts at the control itself and walks up every parent. Any windowed one that is hidden and
  // still has no window counts.
  for (TControl* c = control; c; c = c->Parent())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->Visible() && !w->HandleAllocated()) return true;
  return false;
}

bool IsWinControl(TControl* control)
{
  return dynamic_cast<TWinControl*>(control) != nullptr;
}

HWND WindowOf(TControl* control)
{
  auto* w = dynamic_cast<TWinControl*>(control);
  // Does not force a window to be made: returns null for a non-windowed control or one whose
  // window does not exist yet.
  return w && w->HandleAllocated() ? w->Handle() : nullptr;
}

// The control answers the skinned query.
bool AnswersSkinned(TControl* control)
{
  // Controls being destroyed are never queried, and only an answer of exactly 1 counts.
  if (!control || control->HasState(csDestroying)) return false;
  return Guarded([&] { return control->Perform(SKIN_QUERY, 0, 0) == 1; }, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

TSkinForm::TSkinForm(TComponent* owner)
    : TComponent(owner),
      canvas_(std::make_unique<TCanvas>()),
      frameBitmap_(std::make_unique<TBitmap>()),
      iconBitmap_(std::make_unique<TBitmap>()),
      captionFont_(std::make_unique<TFont>()),
      life_(std::make_shared<bool>(true))
{
  // The frame bitmap is 24-bit from the start.
  frameBitmap_->SetPixelFormat(pf24bit);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // If the call fails, it is retried with a cbSize that leaves out iPaddedBorderWidth, the
  // struct's last field, which is the size older systems accept.
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    metrics.cbSize = sizeof metrics - sizeof metrics.iPaddedBorderWidth;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
  }
  // An empty face name (both calls failed on the zeroed struct) leaves the caption font as it was
  // made.
  if (metrics.lfCaptionFont.lfFaceName[0]) captionFont_->SetLogFont(metrics.lfCaptionFont);
  // The double-click time is read only once, when the skinner is made.
  doubleClickTime_ = static_cast<int>(GetDoubleClickTime());
}

// life_ is set false first. An Attach still running on the stack holds a copy of it and stops
// using this object.
TSkinForm::~TSkinForm()
{
  *life_ = false;
  // Forms that are already detached or restoring, and forms never hooked, are not detached again.
  if (state_ != StateDetached && state_ != StateRestoring && windowHook_) GuardedVoid([this] { Detach(); });
  // No menu item may keep drawing through a skinner that is gone.
  RestoreOwnerDrawn();
  if (timer_) timer_->SetEnabled(false);
  // Skinners are detached before the frame objects and the menu bar go.
  skinners_.DetachAll();
  // The frame objects go while the skinner is whole.
  sysButtons_.clear();
  hot_ = nullptr;
  pressed_ = nullptr;
  if (menuBar_) {
    // The bar is told to forget this form before it is freed, as in Detach.
    menuBar_->ForgetForm();
    menuBar_->Free();
    menuBar_ = nullptr;
  }
  if (region_) DeleteObject(region_);
  // The manager drops the form last, after everything else is released.
  if (TSkinManage* m = SkinManager()) m->RemoveForm(this);
}

void TSkinForm::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  // Each pointer to a component being removed is cleared, so no field is left pointing at a freed
  // object.
  if (operation != TOperation::opRemove) return;
  if (component == menuBar_) menuBar_ = nullptr;
  if (component == timer_) timer_ = nullptr;
  if (component == systemMenu_) systemMenu_ = nullptr;
  if (component == skinData_) skinData_ = nullptr;
  // A removed menu also leaves the owner-draw list, so RestoreOwnerDrawn never touches it.
  std::erase_if(ownerDrawn_, [component](auto& m) { return m.first == component; });
}

void TSkinForm::SetWindow(HWND window, intptr_t moduleId, const std::wstring& className)
{
  // InitSkin does nothing while handle_ is null, so this must be called before InitForControl or
  // InitForWindow.
  handle_ = window;
  moduleId_ = moduleId;
  className_ = className;
}

bool TSkinForm::Needs(TSkinControlType type) const
{
  // Always false when there is no skin data.
  return skinData_ && skinData_->SkinControls().Contains(type);
}

// ---------------------------------------------------------------------------
// Attaching

void TSkinForm::InitForControl(TSkinData* skinData, TControl* control)
{
  control_ = control;
  skinData_ = skinData;
  // Registered for free notification, so Notification clears skinData_ if the skin data is freed
  // first.
  if (skinData_) skinData_->FreeNotification(this);
  // The program's hook runs before anything is changed.
  if (skinData_ && skinData_->OnBeforeSkinForm) skinData_->OnBeforeSkinForm(control, handle_, className_);
  // Forms whose menu items are skinned have AutoScroll switched off.
  if (Needs(xcMenuItem)) TSkinControl::SetPropText(control, L"AutoScroll", L"False");
  InitSkin();
  // Installed after InitSkin, which decides menuBarFlag_. A second call finds controlHook_ already
  // set and installs nothing.
  if (menuBarFlag_ && control_ && !controlHook_)
    controlHook_ = TControlProcHook::Install(control_, TWndMethod(this, &TSkinForm::ControlProc));
  if (control_ && skinData_) {
    // The colour before skinning, which Detach puts back.
    savedColor_ = control_->Color();
    colorSaved_ = true;
    control_->SetColor(skinData_->Colors.ButtonFace);
  }
  if (Needs(xcMenuItem)) {
    // The form's main menu is made owner-drawn, and its earlier OwnerDraw value is recorded for
    // RestoreOwnerDrawn.
    if (auto* form = dynamic_cast<TCustomForm*>(control_))
      if (form->Menu()) MakeOwnerDrawn(form->Menu());
  }
}

void TSkinForm::InitForWindow(TSkinData* skinData)
{
  // For a window with no framework control; control_ is not set here.
  skinData_ = skinData;
  if (skinData_) skinData_->FreeNotification(this);
  InitSkin();
}

void TSkinForm::InitSkin()
{
  // Runs only once: after windowHook_ is set, later calls return at once. It also waits until
  // there is a window and skin data.
  if (windowHook_ || !handle_ || !skinData_) return;
  TSkinManage* manager = SkinManager();
  if (manager) manager->SetState(TSkinManage::StateActive);
  // One disabled 250 ms timer, owned by this form and made only once.
  if (!timer_) {
    timer_ = new TTimer(this);
    timer_->FreeNotification(this);
    timer_->SetEnabled(false);
    timer_->SetInterval(250);
    timer_->SetOnTimer(TNotifyEvent(this, &TSkinForm::FormTimerTimer));
  }

  // Whether the skin draws the main menu; an MDI child may clear it below.
  menuBarFlag_ = Needs(xcMainMenu);
  const LONG style = GetWindowLongW(handle_, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(handle_, GWL_EXSTYLE);
  // The style at attach time, which Detach reads to bring back WS_SYSMENU.
  styleAtAttach_ = style;
  if (className_.empty()) className_ = GetWindowClassName(handle_);
  HWND ownerWindow = GetWindow(handle_, GW_OWNER);

  // The frame icons are rebuilt from the current styles on each run.
  borderIcons_ = 0;
  if (style & WS_SYSMENU) borderIcons_ |= IconSystemMenu;
  if (style & WS_MINIMIZEBOX) borderIcons_ |= IconMinimize;
  if (style & WS_MAXIMIZEBOX) borderIcons_ |= IconMaximize;
  if (exStyle & WS_EX_CONTEXTHELP) borderIcons_ |= IconHelp;
  sizeable_ = (style & WS_THICKFRAME) != 0;
  child_ = (style & WS_CHILD) != 0;
  // WS_EX_LEFTSCROLLBAR is read as right-to-left.
  rightToLeft_ = (exStyle & WS_EX_LEFTSCROLLBAR) != 0;

  ReadWindowState();
  active_ = GetActiveWindow() == handle_;
  formKind_ = 0;
  // GetTopWindow on the form gives its first child. The first MDIClient child found makes this an
  // MDI frame, and the manager is told about it.
  for (HWND w = GetTopWindow(handle_); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (_wcsicmp(GetWindowClassName(w).c_str(), L"MDIClient") == 0) {
      formKind_ = KindMDIFrame;
      mdiClient_ = w;
      if (manager) manager->SetMDIClient(w, control_);
      break;
    }
  }
  if (exStyle & WS_EX_MDICHILD) {
    formKind_ = KindMDIChild;
    // With xoMDIChildBorder, an MDI child gets no skinned menu bar.
    if (skinData_->Options().Contains(xoMDIChildBorder)) menuBarFlag_ = false;
  }

  // Both bits of WS_CAPTION are required. A thick frame takes precedence over a modal frame.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    if (style & WS_THICKFRAME)
      borderKind_ = BorderSizeable;
    else if (style & DS_MODALFRAME)
      borderKind_ = BorderDialog;
    else
      borderKind_ = BorderSingle;
  } else {
    borderKind_ = BorderNone;
  }
  // WS_EX_DLGMODALFRAME makes it a dialog border whatever the style said.
  if (exStyle & WS_EX_DLGMODALFRAME) borderKind_ = BorderDialog;

  // The framework's main-form-on-taskbar switch is never on here.
  const bool nt = !IsWindows9x();
  // The taskbar icon is given on major version 5 and up, either to an NT window with
  // WS_EX_APPWINDOW or to any unowned window that is not an MDI child.
  if (((exStyle & WS_EX_APPWINDOW) && nt && MajorVersion() >= 5) ||
      (!ownerWindow && formKind_ != KindMDIChild && MajorVersion() >= 5))
    borderIcons_ |= IconTaskbar;

  unicode_ = IsWindowUnicode(handle_) != FALSE;
  // The system dialog class and the framework's message form are always treated as dialogs.
  if (className_ == L"#32770" || className_ == L"TMessageForm") {
    borderKind_ = BorderDialog;
    dialog_ = true;
  }
  // On Windows 9x the system menu is removed from the skin data's own control set, so every form
  // sharing that skin data loses it.
  if (IsWindows9x()) {
    TSkinControlTypes controls = skinData_->SkinControls();
    controls.Exclude(xcSystemMenu);
    skinData_->SetSkinControls(controls);
  }

  if (formKind_ == KindMDIFrame && mdiClient_) {
    // The skin data's MenuUpdate at this point is kept in savedMenuUpdate_ while the MDI client is
    // hooked.
    savedMenuUpdate_ = skinData_->MenuUpdate();
    mdiClientHook_ = TWindowProcHook::Install(mdiClient_, TWndMethod(this, &TSkinForm::MDIClientProc));
  }

  // The form's own procedure is hooked after the MDI client. Later InitSkin calls and the
  // destructor test for this hook.
  windowHook_ = TWindowProcHook::Install(handle_, TWndMethod(this, &TSkinForm::FormSkinWndProc));

  if (menuBarFlag_) {
    menuHandle_ = GetMenu(handle_);
    hadMenu_ = menuHandle_ != nullptr;
    // A menu bar object is made only when the window has a menu and is not an MDI child;
    // menuBarHeight_ starts at SM_CYMENU.
    if (menuHandle_ && formKind_ != KindMDIChild) {
      menuBar_ = new TSkinMenu(this, this, skinData_);
      menuBar_->FreeNotification(this);
      menuBarHeight_ = GetSystemMetrics(SM_CYMENU);
      menuBar_->ReadMenu();
    }
    // Frame sizes are computed before the system buttons are built, and BuildFrameObjects computes
    // them again.
    ComputeFrame();
    BuildFrameObjects();
  } else {
    // Without a skinned menu bar, the form is marked attached here.
    state_ = StateAttached;
  }

  if (formKind_ == KindMDIChild) {
    // If SM_CYCAPTION plus SM_CYFRAME is 23 and the skin's caption is 18, menuBarHeight_ becomes
    // 5. A skin caption that is as tall or taller leaves it unchanged.
    const int systemCaption = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    if (systemCaption > captionHeight_) menuBarHeight_ = systemCaption - captionHeight_;
    // A maximised MDI child puts the manager's menu into its active state.
    if (windowState_ == WindowMaximized && manager) manager->SetMenuActive(true);
  }
}

void TSkinForm::ReadWindowState()
{
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  // On failure the previous state stays.
  if (!handle_ || !GetWindowPlacement(handle_, &placement)) return;
  // Any show command other than maximised or one of the minimised ones counts as normal.
  switch (placement.showCmd) {
    case SW_SHOWMAXIMIZED:
      windowState_ = WindowMaximized;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      windowState_ = WindowMinimized;
      break;
    default:
      windowState_ = WindowNormal;
  }
  // A window minimised by the system before its placement says so.
  if (IsIconic(handle_)) windowState_ = WindowMinimized;
}

// ---------------------------------------------------------------------------
// Frame objects

void TSkinForm::BuildFrameObjects()
{
  // Nothing is rebuilt while the skin is still loading.
  if (!skinData_ || skinData_->Loading()) return;
  ComputeFrame();
  hot_ = nullptr;
  pressed_ = nullptr;
  // Hover and press are forgotten, and every button is made again from the skin, one per entry,
  // all shown.
  sysButtons_.clear();
  for (int i = 0; i < skinData_->SysButtonCount(); ++i) {
    auto button = std::make_unique<TWinSysButton>(this, skinData_->SysButton(i));
    button->Shown = true;
    sysButtons_.push_back(std::move(button));
  }
  for (auto& button : sysButtons_) {
    TDataSkinSysButton* e = button->Element();
    // Only buttons with Action 3 (system menu) or 11 get the caption icon.
    if (e->Action != 3 && e->Action != 11) continue;
    MakeCaptionIcon(iconBitmap_.get());
    // A button with no picture of its own takes the icon as a single cell, and the skin's
    // CaptionIcon is filled from it when that is empty too. A button with its own picture keeps
    // it.
    if (e->Bitmap()->Empty()) {
      CopyBitmap(e->Bitmap(), iconBitmap_.get());
      if (skinData_->CaptionIcon()->Empty()) CopyBitmap(skinData_->CaptionIcon(), iconBitmap_.get());
      e->Frame = 1;
    }
  }
  UpdateSysButtons();
}

void TSkinForm::ComputeFrame()
{
  ReadWindowState();
  // With no skin or no border, every frame size is 0, menu bar included.
  if (!skinData_ || borderKind_ == BorderNone) {
    leftWidth_ = captionHeight_ = rightWidth_ = bottomHeight_ = 0;
    menuBarHeight_ = 0;
    return;
  }
  // A frame element of no cells is taken as one cell.
  auto cells = [](const TDataSkinObject* e) { return std::max(e->Frame, 1); };
  // The side edges take their width, and the top and bottom their height, from one cell: a
  // 12-pixel-wide Left image of 3 cells gives a 4-pixel edge.
  leftWidth_ = skinData_->Left()->Bitmap()->Width() / cells(skinData_->Left());
  captionHeight_ = skinData_->Top()->Bitmap()->Height() / cells(skinData_->Top());
  rightWidth_ = skinData_->Right()->Bitmap()->Width() / cells(skinData_->Right());
  bottomHeight_ = skinData_->Bottom()->Bitmap()->Height() / cells(skinData_->Bottom());
}

void TSkinForm::MakeCaptionIcon(TBitmap* bitmap)
{
  // The small-icon metrics give the bitmap's size.
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  // 24 bits rather than 16: magenta must stay exactly the key colour.
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(cx, cy);
  // Filled with magenta first, so the pixels the icon does not cover stay the transparent key
  // colour.
  skinpaint::FillSolid(bitmap->Canvas()->Handle(), RECT{0, 0, cx, cy}, clFuchsia);
  bitmap->SetTransparentColor(clFuchsia);
  // Only the width is kept; DrawCaptionIcon uses it for both sides.
  iconSize_ = cx;
  HICON icon = WindowIcon(handle_);
  // A dialog without an icon of its own (a message box) shows the icon of
  // the window it belongs to.
  for (HWND owner = GetWindow(handle_, GW_OWNER); !icon && owner; owner = GetWindow(owner, GW_OWNER))
    icon = WindowIcon(owner);
  // The window's own icon handle (or null) is kept, not the copy.
  captionIcon_ = icon;
  if (!icon) return;
  // A copy at the small size is drawn once and then destroyed; if the copy fails, the bitmap stays
  // magenta.
  auto copy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE));
  if (!copy) return;
  DrawIconEx(bitmap->Canvas()->Handle(), 0, 0, copy, cx, cy, 0, nullptr, DI_NORMAL);
  DestroyIcon(copy);
}

void TSkinForm::DrawCaptionIcon(HDC dc, POINT at)
{
  if (captionIcon_) DrawIconEx(dc, at.x, at.y, captionIcon_, iconSize_, iconSize_, 0, nullptr, DI_NORMAL);
}

void TSkinForm::RepaintWindow(HWND window)
{
  if (!window || !IsWindow(window)) return;
  // The whole client area is invalidated with erasing, then painted at once rather than on a later
  // pass of the message loop.
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void TSkinForm::AdjustFrameSize(bool fromWindow)
{
  if (!handle_) return;
  ReadWindowState();
  // A maximised window is not resized, only made to recompute its frame.
  if (windowState_ == WindowMaximized) {
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return;
  }
  RECT client{};
  GetClientRect(handle_, &client);
  // The skin's edges around the current client area, plus the menu bar.
  int width = Width(client) + leftWidth_ + rightWidth_;
  int height = Height(client) + captionHeight_ + bottomHeight_ + MenuBarHeight();
  // When sizing from the control, its client size is used instead, and only an MDI child adds the
  // menu bar.
  if (control_ && !fromWindow && !dialog_) {
    width = control_->ClientWidth() + leftWidth_ + rightWidth_;
    height = control_->ClientHeight() + captionHeight_ + bottomHeight_;
    if (formKind_ == KindMDIChild) height += MenuBarHeight();
  }
  // A dialog whose caption text does not fit is widened to fit the text.
  if (dialog_ && !fromWindow && skinData_) {
    const std::wstring text = GetWindowCaption(handle_);
    HDC dc = GetWindowDC(handle_);
    int textWidth = 0;
    {
      // The canvas is scoped so that it lets go of the DC before ReleaseDC.
      skinpaint::DCCanvas canvas(dc);
      canvas.Font()->Assign(captionFont_.get());
      textWidth = canvas.TextWidth(text);
    }
    ReleaseDC(handle_, dc);
    TDataSkinTitle* title = skinData_->Title();
    // Room for the text: the shift before it and the right clip after it.
    const int needed = title->TextShift() + textWidth + title->TextRightClip();
    if (width < needed) {
      // Each child window moves right by half the extra width, so the contents stay centred. With
      // width 200 and needed 260, each child moves 30 and the window becomes 260 wide.
      const int shift = (needed - width) / 2;
      for (HWND c = GetWindow(handle_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        POINT p{r.left, r.top};
        ScreenToClient(handle_, &p);
        SetWindowPos(c, nullptr, p.x + shift, p.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
      }
      width = needed;
    }
  }
  // Size only: position, Z order and activation stay as they are.
  SetWindowPos(handle_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---------------------------------------------------------------------------
// Control selection

TSkinControl* TSkinForm::CreateSkinner(const wchar_t* skinnerClass, TComponent* owner)
{
  // Built-in skinners are tried first, then the registry.
  for (const KnownSkinner& k : kKnownSkinners)
    if (wcscmp(k.name, skinnerClass) == 0) return k.make(owner);
  // Skinners of other units switch on as soon as they register.
  if (TComponentFactory factory = FindComponentFactory(skinnerClass)) {
    TComponent* made = factory(owner);
    if (auto* skinner = dynamic_cast<TSkinControl*>(made)) return skinner;
    // Anything made that is not a skinner is freed, and nothing is returned.
    if (made) made->Free();
  }
  return nullptr;
}

TSkinControl* TSkinForm::Attach(const wchar_t* skinnerClass, TControl* control, bool applyColor)
{
  // The control owns its skinner, so the skinner goes with the control.
  TSkinControl* skinner = CreateSkinner(skinnerClass, control);
  if (!skinner) return nullptr;
  // This copy of the shared flag outlives the form. If subclassing destroys the form, *life turns
  // false and nothing more of it is touched.
  auto life = life_;
  GuardedVoid([&] { skinner->SubclassControl(this, skinData_, applyColor, canvas_.get()); });
  if (!*life) return nullptr;
  // Only a skinner that finished subclassing is added to the list.
  skinners_.Add(skinner);
  return skinner;
}

TSkinControl* TSkinForm::AttachWindow(const wchar_t* skinnerClass, HWND window)
{
  // The framework control owns the skinner if there is one; otherwise this form does.
  TComponent* owner = control_ ? static_cast<TComponent*>(control_) : this;
  TSkinControl* skinner = CreateSkinner(skinnerClass, owner);
  if (!skinner) return nullptr;
  GuardedVoid([&] { skinner->SubclassWindow(window, skinData_, this, canvas_.get()); });
  skinners_.Add(skinner);
  return skinner;
}

TSkinControl* TSkinForm::AttachScrollbar(const wchar_t* skinnerClass, TControl* control)
{
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w) return nullptr;
  // A scroll-bar control is a bar itself: one overlay over the whole
  // control, none over bars of its own (it has none).
  if (IsScrollBarControl(control) && wcscmp(skinnerClass, L"TSkinListView") != 0) {
    auto* bar = dynamic_cast<TSkinScControl*>(CreateSkinner(L"TSkinScControl", control));
    if (!bar) return nullptr;
    GuardedVoid([&] { bar->SubclassScrollBar(w, skinData_, this); });
    skinners_.Add(bar);
    return bar;
  }
  // A made skinner that is not a scroll-bar skinner gives null here.
  auto* skinner = dynamic_cast<TSkinScrollbar*>(CreateSkinner(skinnerClass, control));
  if (!skinner) return nullptr;
  // Scrolled controls attach by a step of their own.
  GuardedVoid([&] { skinner->SubclassScrollControl(w, skinData_, this, canvas_.get()); });
  skinners_.Add(skinner);
  return skinner;
}

bool TSkinForm::IsSkinned(TControl* control)
{
  if (!control) return false;
  // The list is checked before the query, since the query sends a message.
  if (skinners_.FindByControl(control)) return true;
  return AnswersSkinned(control);
}

bool TSkinForm::IsHandled(TControl* control)
{
  // Hidden controls and controls tagged to stay unskinned count as handled, so Reskin passes them
  // by.
  if (!control->Visible()) return true;
  if (skinData_ && control->Tag() == skinData_->DisableTag()) return true;
  if (AnswersSkinned(control)) return true;
  if (HWND w = WindowOf(control))
    if (skinners_.FindByWindow(w)) return true;
  return skinners_.FindByControl(control) != nullptr;
}

void TSkinForm::ApplyDisableTag(TControl* control)
{
  const std::wstring name = Lower(control->ClassName());
  // Only classes whose lowercase name contains radiogroup or checkgroup pass the tag on to their
  // direct children.
  if (name.find(L"radiogroup") == std::wstring::npos && name.find(L"checkgroup") == std::wstring::npos) return;
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w || !skinData_) return;
  for (int i = 0; i < w->ControlCount(); ++i) w->Controls(i)->SetTag(skinData_->DisableTag());
}

void TSkinForm::SkinChildren(TControl* control)
{
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w) return;
  // A skinner may change the list (a control made or freed): walk a copy.
  std::vector<TControl*> children;
  for (int i = 0; i < w->ControlCount(); ++i) children.push_back(w->Controls(i));
  // The control is passed as each child's parent.
  for (TControl* c : children) SkinFormControls(c, w);
}

void TSkinForm::SkinComponents(TComponent* form)
{
  if (!form) return;
  // Controls are collected first, since skinning may add or free components.
  std::vector<TControl*> controls;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(form->Components(i))) controls.push_back(c);
  for (TControl* c : controls) SkinFormControls(c, c->Parent());
  // When popup menus are skinned, every popup the form owns is made owner-drawn.
  if (Needs(xcPopupMenu)) {
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* popup = dynamic_cast<TPopupMenu*>(form->Components(i))) MakeOwnerDrawn(popup);
  }
}

void TSkinForm::MakeOwnerDrawn(TMenu* menu)
{
  // The earlier OwnerDraw value is recorded only the first time, so a repeat call does not record
  // true as the value to restore.
  const bool known = std::any_of(ownerDrawn_.begin(), ownerDrawn_.end(), [menu](auto& m) { return m.first == menu; });
  if (!known) {
    ownerDrawn_.emplace_back(menu, menu->OwnerDraw());
    menu->FreeNotification(this);
  }
  menu->SetOwnerDraw(true);
  // Only popup menus get their items hooked.
  if (dynamic_cast<TPopupMenu*>(menu)) HookMenuItems(menu->Items());
}

void TSkinForm::RestoreOwnerDrawn()
{
  std::vector<std::pair<TMenu*, bool>> menus;
  // The list is emptied first, so a call made while restoring finds nothing to do.
  menus.swap(ownerDrawn_);
  for (auto& [menu, was] : menus) {
    menu->RemoveFreeNotification(this);
    // A menu being destroyed keeps its state; only its notification link is removed.
    if (!menu->HasState(csDestroying))
      GuardedVoid([&, m = menu, w = was] {
        UnhookMenuItems(m->Items());
        m->SetOwnerDraw(w);
      });
  }
}

void TSkinForm::Reskin()
{
  // Skinners whose controls are gone are dropped first.
  skinners_.FreeDestroyed();
  if (!control_) return;
  SkinComponents(control_);
  // Controls not owned by the form (made at run time by others).
  std::vector<std::pair<TControl*, TWinControl*>> rest;
  // Depth first over every control under the form, each paired with its direct parent. The whole
  // tree is collected before any skinning starts.
  std::function<void(TWinControl*)> walk = [&](TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      rest.emplace_back(c, parent);
      if (auto* w = dynamic_cast<TWinControl*>(c)) walk(w);
    }
  };
  if (auto* w = dynamic_cast<TWinControl*>(control_)) walk(w);
  // Only controls that no rule has taken yet.
  for (auto& [c, parent] : rest)
    if (!IsHandled(c)) SkinFormControls(c, parent);
}

void TSkinForm::SkinFormControls(TControl* x, TControl* parent)
{
  if (!x || !skinData_ || x->HasState(csDestroying)) return;
  // 1. Controls the program keeps unskinned.
  if (x->Tag() == skinData_->DisableTag()) {
    // ApplyDisableTag passes the tag on to a group's items too.
    ApplyDisableTag(x);
    return;
  }
  // 2.
  if (!x->Parent() || IsSkinned(x)) return;
  // A control in a hidden part of the form has no window yet: it is skinned
  // when that part first shows.
  if (WaitsForWindow(x)) return;
  // 3.
  const std::wstring cls = Upper(x->ClassName());
  // cls, upper-cased just above, is what every class-name rule below compares against. The window
  // is made now so that the style checks and subclassing below have one; a failure is ignored.
  if (auto* w = dynamic_cast<TWinControl*>(x)) {
    try {
      w->HandleNeeded();
    } catch (const std::exception&) {
      // A control whose window cannot be made is left as it is.
    }
  }
  // 4. The program's own choice.
  if (skinData_->OnSkinControl) {
    // Any component the handler returns ends the search, whether or not it is a skinner. A skinner
    // is listed before it subclasses, and a panel then has its children skinned.
    TComponent* skinned = nullptr;
    skinData_->OnSkinControl(this, skinData_, parent, x, cls, skinned);
    if (skinned) {
      if (auto* skinner = dynamic_cast<TSkinControl*>(skinned)) {
        skinners_.Add(skinner);
        GuardedVoid([&] { skinner->SubclassControl(this, skinData_, true, canvas_.get()); });
        if (x->InheritsFrom(L"TCustomPanel")) SkinChildren(x);
      }
      return;
    }
  }
  // 5.
  if (SkinControlByKind(x)) return;
  // 6.
  if (cls == L"TDBCOMBOBOXEH" || cls == L"TFRDESIGNERPAGE" || cls == L"TFRPBOX") return;
  // 7. The class rules.
  const bool tabs = skinData_->Tabs() != nullptr;
  // The tab rules apply only when the skin has tab pictures. A tab class still ends the search
  // when tabs are not skinned.
  if (x->InheritsFrom(L"TCustomTabControl") && tabs) {
    if (!Needs(xcTab)) return;
    if (x->InheritsFrom(L"TPageControl")) {
      const std::wstring style = TSkinControl::GetPropText(x, L"Style");
      // An empty or tsTabs style gives tab pictures; any other style gives the button look.
      Attach(style == L"tsTabs" || style.empty() ? L"TSkinTab" : L"TSkinTabBtn", x, true);
    } else if (auto* tab = dynamic_cast<TSkinTab*>(CreateSkinner(L"TSkinTab", x))) {
      // A tab control that is not a page control paints its children too.
      tab->SetTabControlMode(true);
      GuardedVoid([&] { tab->SubclassControl(this, skinData_, true, canvas_.get()); });
      skinners_.Add(tab);
    }
    return;
  }
  if (cls == L"TTABSET" && tabs) {
    if (Needs(xcTab)) Attach(L"TSkinTab31", x, true);
    return;
  }
  if (x->InheritsFrom(L"TTabSheet") && tabs) {
    if (Needs(xcTab)) Attach(L"TSkinTabSheet", x, true);
    return;
  }
  if (cls == L"TTABBEDNOTEBOOK" && tabs) {
    if (Needs(xcTab)) Attach(L"TSkinTab", x, true);
    return;
  }
  // Only this panel's children are skinned, not the panel itself.
  if (cls == L"TMVCPANEL") {
    SkinChildren(x);
    return;
  }
  if (x->InheritsFrom(L"TCustomCheckBox")) {
    if (Needs(xcCheckBox)) Attach(L"TSkinCheckBox", x, false);
    return;
  }
  if (cls == L"TUPDOWN" || cls == L"TSPINBUTTON") {
    if (Needs(xcSpin)) Attach(L"TSkinUpDown", x, false);
    return;
  }
  if (cls == L"TMEDIAPLAYER") {
    if (Needs(xcButton)) Attach(L"TSkinMP", x, false);
    return;
  }
  if (cls == L"TDBNAVIGATOR") {
    if (Needs(xcPanel)) {
      Attach(L"TSkinBox", x, true);
      SkinChildren(x);
    }
    return;
  }
  // The image skinner for these check and radio classes is told its kind before it subclasses.
  auto objImage = [&](int kind) {
    if (auto* s = dynamic_cast<TSkinObjImage*>(CreateSkinner(L"TSkinObjImage", x))) {
      s->SetKind(kind);
      GuardedVoid([&] { s->SubclassControl(this, skinData_, false, canvas_.get()); });
      skinners_.Add(s);
    }
  };
  if (cls == L"TRZDBCHECKBOX" || cls == L"TRZCHECKBOX") {
    if (Needs(xcCheckBox)) objImage(TSkinObjImage::KindCheckBox);
    return;
  }
  if (cls == L"TRZRADIOBUTTON" || cls == L"TRZDBRADIOBUTTON") {
    if (Needs(xcRadioButton)) objImage(TSkinObjImage::KindRadioButton);
    return;
  }
  if (cls == L"TCXDBCHECKBOX" || cls == L"TCXCHECKBOX") {
    if (Needs(xcCheckBox)) objImage(TSkinObjImage::KindGlyphCheck);
    return;
  }
  // Group boxes, like panels, skin their children before themselves.
  if (x->InheritsFrom(L"TCustomGroupBox")) {
    if (Needs(xcPanel)) {
      SkinChildren(x);
      Attach(L"TSkinGroupBox", x, true);
    }
    return;
  }
  if (x->InheritsFrom(L"TCustomStatusBar")) {
    if (Needs(xcStatusBar)) Attach(L"TSkinStatusBar", x, false);
    return;
  }
  if (x->InheritsFrom(L"TProgressBar")) {
    if (Needs(xcProgress)) Attach(L"TSkinProgress", x, false);
    return;
  }
  // A combo class is matched by name or by ancestry.
  if (cls == L"TUNICOMBOBOX" || x->InheritsFrom(L"TCustomComboBox")) {
    if (Needs(xcCombo)) Attach(L"TSkinComBox", x, false);
    return;
  }
  if (cls == L"TRICHEDIT" || cls == L"TWWDBRICHEDIT" || cls == L"TDXDBMEMO") {
    if (Needs(xcScrollbar)) AttachScrollbar(L"TSkinScrollbar", x);
    return;
  }
  // The first matching rule wins, so these button and panel classes are tried before the generic
  // scroll, TButton and TCustomEdit rules further down.
  if (x->InheritsFrom(L"TBitBtn")) {
    if (Needs(xcBitBtn)) Attach(L"TSkinBitButton", x, false);
    return;
  }
  if (x->InheritsFrom(L"TSpeedButton")) {
    if (Needs(xcSpeedButton)) Attach(L"TSkinSpeedButton", x, false);
    return;
  }
  if (x->InheritsFrom(L"TCustomPanel")) {
    if (Needs(xcPanel)) {
      SkinChildren(x);
      Attach(L"TSkinBox", x, true);
    }
    return;
  }
  if (cls == L"TDXTREELIST" || cls == L"TDXDBTREELIST" || cls == L"TDXDBGRID") {
    if (Needs(xcScrollbar)) AttachScrollbar(L"TSkinScrollbar", x);
    return;
  }
  if (x->InheritsFrom(L"TCustomListView")) {
    if (Needs(xcScrollbar)) AttachScrollbar(L"TSkinListView", x);
    return;
  }
  if (IsScrollBarControl(x)) {
    if (Needs(xcScrollbar)) AttachScrollbar(L"TSkinScrollbar", x);
    return;
  }
  // Any other windowed control with a scroll style gets a scroll-bar skinner. This comes before
  // the TButton and TCustomEdit rules, so a scrolling edit gets scroll bars, not the edit border.
  if (IsWinControl(x)) {
    HWND w = WindowOf(x);
    if (w && (GetWindowLongW(w, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL))) {
      if (Needs(xcScrollbar)) AttachScrollbar(L"TSkinScrollbar", x);
      return;
    }
  }
  if (x->InheritsFrom(L"TButton")) {
    if (Needs(xcButton)) Attach(L"TSkinButton", x, false);
    return;
  }
  if (x->InheritsFrom(L"TCustomEdit")) {
    if (Needs(xcEdit)) Attach(L"TSkinEdit", x, false);
    return;
  }
  if (cls == L"TDCEDIT" || cls == L"TDCDBEDIT") {
    // NumButtons decides: any buttons give the combo look, and none gives the edit border,
    // attached by window.
    const int buttons = TSkinControl::GetIntProp(x, L"NumButtons");
    if (buttons != 0 && Needs(xcCombo)) {
      Attach(L"TSkinComBox", x, false);
    } else if (buttons == 0 && Needs(xcEdit)) {
      if (HWND w = WindowOf(x)) AttachWindow(L"TSkinEdit", w);
    }
    return;
  }
  // An embedded form gets a box skinner and has its own components skinned.
  if (x->InheritsFrom(L"TCustomForm")) {
    Attach(L"TSkinBox", x, true);
    SkinComponents(x);
    return;
  }
  // Any other windowed control is treated as a container, and its children are tried.
  if (IsWinControl(x)) SkinChildren(x);
}

bool TSkinForm::SkinControlByKind(TControl* x)
{
  // The skin's table holds lines of the form class=kind.
  TStrings* table = skinData_ ? skinData_->Skin3rd() : nullptr;
  if (!table) return false;
  // The lowercase class name is narrowed with WideToAnsiCP and given the '=', so tlabel never
  // matches a tlabelex line.
  const std::string prefix = WideToAnsiCP(Lower(x->ClassName()), 936) + "=";
  std::string line;
  bool found = false;
  for (int i = 0; i < table->Count(); ++i) {
    std::string candidate = table->Get(i);
    // Each line is lowered byte by byte, and the first line starting with the prefix wins.
    for (char& c : candidate) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (candidate.compare(0, prefix.size(), prefix) == 0) {
      line = candidate;
      found = true;
      break;
    }
  }
  if (!found) return false;
  // The kind is everything after the '='.
  const std::string kind = line.substr(prefix.size());
  // Sets the control's Transparent property; panels and track bars use it before they are
  // attached.
  auto transparent = [&] { TSkinControl::SetPropText(x, L"Transparent", L"True"); };
  // nil: the class is claimed, and nothing is attached.
  if (kind == "nil") return true;
  if (kind == "combobox" || kind == "comboboxex") {
    if (Needs(xcCombo))
      if (auto* combo = dynamic_cast<TSkinComBox*>(CreateSkinner(L"TSkinComBox", x))) {
        // comboboxex marks the combo as edit-like.
        combo->SetEditLike(kind == "comboboxex");
        GuardedVoid([&] { combo->SubclassControl(this, skinData_, false, canvas_.get()); });
        skinners_.Add(combo);
      }
  } else if (kind == "edit") {
    if (Needs(xcEdit)) Attach(L"TSkinEdit", x, false);
  } else if (kind == "radiobutton") {
    if (Needs(xcRadioButton)) Attach(L"TSkinRadioButton", x, false);
  } else if (kind == "panel") {
    if (Needs(xcPanel)) {
      transparent();
      Attach(L"TSkinBox", x, true);
    }
  } else if (kind == "trackbar") {
    // Track bars follow the button switch.
    if (Needs(xcButton)) {
      transparent();
      Attach(L"TSkinTrackBar", x, false);
    }
  } else if (kind == "button") {
    if (Needs(xcButton)) Attach(L"TSkinButton", x, false);
  } else if (kind == "datetimepicker") {
    if (Needs(xcCombo)) Attach(L"TSkinDateTime", x, false);
  } else if (kind == "mediaplayer") {
    if (Needs(xcButton)) Attach(L"TSkinMP", x, false);
  } else if (kind == "bitbtn") {
    // That one class's drop-down kind draws its arrow as a menu button.
    if (Needs(xcButton)) {
      // 10 is the length of tcxbutton=, so this checks the line's class name.
      const bool dropDown = line.compare(0, 10, "tcxbutton=") == 0 &&
                            TSkinControl::GetPropText(x, L"Kind") == L"cxbkDropDownButton";
      Attach(dropDown ? L"TSkinMenuButton" : L"TSkinBitButton", x, false);
    }
  } else if (kind == "pngbitbtn" || kind == "pngspeedbutton") {
    if (Needs(xcButton)) {
      const bool speed = kind == "pngspeedbutton";
      if (auto* s = dynamic_cast<TSkinBitButton*>(CreateSkinner(speed ? L"TSkinSpeedButton" : L"TSkinBitButton", x))) {
        // Both PNG kinds read their glyph from the PngImage property.
        s->SetGlyphProperty(L"PngImage");
        GuardedVoid([&] { s->SubclassControl(this, skinData_, false, canvas_.get()); });
        skinners_.Add(s);
      }
    }
  } else if (kind == "menubtn") {
    if (Needs(xcButton)) Attach(L"TSkinMenuButton", x, false);
  } else if (kind == "speedbutton") {
    if (Needs(xcSpeedButton)) Attach(L"TSkinSpeedButton", x, false);
  } else if (kind == "tab") {
    if (Needs(xcTab)) Attach(L"TSkinTab", x, true);
  } else if (kind == "progress") {
    if (Needs(xcProgress)) Attach(L"TSkinProgress", x, false);
  } else if (kind == "scrollbar") {
    if (Needs(xcScrollbar)) {
      AttachScrollbar(L"TSkinScrollbar", x);
      // scrollbar also skins the control's children; singlescrollbar does not.
      SkinChildren(x);
    }
  } else if (kind == "singlescrollbar") {
    if (Needs(xcScrollbar)) AttachScrollbar(L"TSkinScrollbar", x);
  } else if (kind == "embedscrollbar") {
    // embedscrollbar puts no bar on the control itself, only on its direct children whose windows
    // have a scroll style.
    if (Needs(xcScrollbar))
      if (auto* w = dynamic_cast<TWinControl*>(x))
        for (int i = 0; i < w->ControlCount(); ++i) {
          HWND h = WindowOf(w->Controls(i));
          if (h && (GetWindowLongW(h, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)))
            AttachScrollbar(L"TSkinScrollbar", w->Controls(i));
        }
  } else if (kind == "container") {
    // container: only the children are skinned.
    SkinChildren(x);
  } else if (kind == "groupbox") {
    if (Needs(xcGroupBox)) Attach(L"TSkinGroupBox", x, true);
  } else if (kind == "advpagecontrol") {
    // Page controls of this kind take their tab pictures from the skin.
    if (Needs(xcTab))
      if (auto* page = dynamic_cast<TSkinAdvPage*>(CreateSkinner(L"TSkinAdvPage", x))) {
        page->SetKind(TSkinAdvPage::KindTabImages);
        GuardedVoid([&] { page->SubclassControl(this, skinData_, true, canvas_.get()); });
        skinners_.Add(page);
      }
  } else if (kind == "radiogroup" || kind == "checkgroup") {
    const bool radio = kind == "radiogroup";
    // Items whose class starts with TRZ get the normal check or radio skinner; the rest get the
    // image skinner of the matching kind.
    if (auto* w = dynamic_cast<TWinControl*>(x)) {
      if (Needs(radio ? xcRadioButton : xcCheckBox)) {
        std::vector<TControl*> items;
        for (int i = 0; i < w->ControlCount(); ++i) items.push_back(w->Controls(i));
        for (TControl* item : items) {
          if (IsSkinned(item)) continue;
          if (StartsWith(Upper(item->ClassName()), L"TRZ")) {
            Attach(radio ? L"TSkinRadioButton" : L"TSkinCheckBox", item, false);
          } else if (auto* s = dynamic_cast<TSkinObjImage*>(CreateSkinner(L"TSkinObjImage", item))) {
            s->SetKind(radio ? TSkinObjImage::KindRadioButton : TSkinObjImage::KindCheckBox);
            GuardedVoid([&] { s->SubclassControl(this, skinData_, false, canvas_.get()); });
            skinners_.Add(s);
          }
        }
      }
    }
    // The group itself gets a group-box skinner whether or not its items were skinned.
    if (Needs(xcGroupBox)) Attach(L"TSkinGroupBox", x, true);
  } else if (kind == "checkbox") {
    if (Needs(xcCheckBox)) Attach(L"TSkinCheckBox", x, false);
  }
  // Returns true for any listed class, including one whose kind is not named above.
  return true;
}

void TSkinForm::SkinChildWindows(HWND window)
{
  // For bare windows with no framework control. Skipped when the window is already listed or
  // answers the skinned query.
  if (!window || !skinData_ || skinners_.FindByWindow(window)) return;
  if (SendMessageW(window, SKIN_QUERY, 0, 0) == 1) return;
  const std::wstring cls = Lower(GetWindowClassName(window));
  if (cls == L"button") {
    // BS_TYPEMASK picks the button kind. Group boxes follow the button switch, and every other
    // kind becomes a push button.
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
      if (Needs(xcCheckBox)) AttachWindow(L"TSkinCheckBox", window);
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      if (Needs(xcRadioButton)) AttachWindow(L"TSkinRadioButton", window);
    } else if (type == BS_GROUPBOX) {
      if (Needs(xcButton)) AttachWindow(L"TSkinGroupBox", window);
    } else if (Needs(xcButton)) {
      AttachWindow(L"TSkinButton", window);
    }
  } else if (cls == L"combobox") {
    if (Needs(xcCombo)) AttachWindow(L"TSkinComBox", window);
  } else if (cls == L"comboboxex32") {
    if (Needs(xcCombo)) {
      // For the extended combo, the inner combo box is skinned, not the outer window.
      HWND combo = reinterpret_cast<HWND>(SendMessageW(window, CBEM_GETCOMBOCONTROL, 0, 0));
      if (combo) AttachWindow(L"TSkinComBox", combo);
    }
  } else if (cls == L"scrollbar") {
    // Scroll bars and progress bars are skinned without checking the skin's switches.
    AttachWindow(L"TSkinSizer", window);
  } else if (cls == L"systreeview32" || cls == L"#32770" || cls == L"toolbarwindow32") {
    AttachWindow(L"TSkinBoxH", window);
  } else if (cls == L"tpanel" || cls == L"tunipanel.unicodeclass" || cls == L"tunisilentpaintpanel.unicodeclass" ||
             cls == L"tsilentpaintpanel") {
    // These panels are only recoloured, and only when SkinControlOfWindow finds their control.
    if (auto* c = dynamic_cast<TControl*>(SkinControlOfWindow(window))) c->SetColor(skinData_->Colors.ButtonFace);
  } else if (cls == L"tcheckbox") {
    if (Needs(xcCheckBox)) AttachWindow(L"TSkinCheckBox", window);
  } else if (cls == L"tcombobox") {
    if (Needs(xcCombo)) AttachWindow(L"TSkinComBox", window);
  } else if (cls == L"tbutton") {
    if (Needs(xcButton)) AttachWindow(L"TSkinButton", window);
  } else if (cls == L"tprogressbar") {
    AttachWindow(L"TSkinProgress", window);
  } else if (cls == L"systabcontrol32") {
    if (Needs(xcTab)) AttachWindow(L"TSkinTab", window);
  } else if (cls == L"edit") {
    if (Needs(xcEdit)) AttachWindow(L"TSkinEdit", window);
  }
}

void TSkinForm::SkinAllChildWindows()
{
  std::vector<HWND> children;
  // Direct children only, collected before any is skinned.
  for (HWND c = GetWindow(handle_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) SkinChildWindows(c);
}

void TSkinForm::SetControlColors()
{
  if (!skinData_) return;
  if (control_) {
    control_->SetColor(skinData_->Colors.ButtonFace);
    // Embedded forms among the control's components take the face colour too.
    for (int i = 0; i < control_->ComponentCount(); ++i)
      if (auto* embedded = dynamic_cast<TCustomForm*>(control_->Components(i)))
        embedded->SetColor(skinData_->Colors.ButtonFace);
  }
  for (int i = 0; i < skinners_.Count(); ++i) {
    TSkinControl* s = skinners_.Items(i);
    // Each skinner applies the skin colours itself.
    GuardedVoid([s] { s->ApplyColor(); });
  }
}

// ---------------------------------------------------------------------------
// Restoring

void TSkinForm::Detach()
{
  // The timer is stopped and hover released before any hook comes off.
  if (timer_) timer_->SetEnabled(false);
  ReleaseHovered();
  if (controlHook_) {
    // The control hook is removed only while its control is alive, but the pointer is cleared
    // either way.
    if (control_ && !control_->HasState(csDestroying)) controlHook_->Remove();
    controlHook_ = nullptr;
  }
  // The client size is read before the hooks come off. A second Detach, with state_ already
  // StateRestoring, skips every window step.
  const bool windowAlive = handle_ && IsWindow(handle_) && state_ != StateRestoring;
  RECT before{};
  if (windowAlive) GetClientRect(handle_, &before);
  if (windowHook_) {
    windowHook_->Remove();
    windowHook_ = nullptr;
  }
  skinners_.DetachAll();
  // The menus made owner-drawn draw themselves again as before.
  RestoreOwnerDrawn();
  // The colour goes back only if it was saved, the control is alive and this is not a second call.
  if (control_ && colorSaved_ && state_ != StateRestoring && !control_->HasState(csDestroying)) {
    control_->SetColor(savedColor_);
    colorSaved_ = false;
  }
  if (mdiClientHook_) {
    mdiClientHook_->Remove();
    mdiClientHook_ = nullptr;
  }
  ClearRegion();
  // The menu handle is taken from the bar before the bar is freed.
  HMENU menu = menuBar_ ? menuBar_->MenuHandle() : nullptr;
  sysButtons_.clear();
  hot_ = nullptr;
  pressed_ = nullptr;
  if (menuBar_) {
    TSkinMenu* bar = menuBar_;
    menuBar_ = nullptr;
    bar->ForgetForm();
    bar->Free();
  }
  if (windowAlive) {
    // The menu is given back only if the window has no menu now.
    if (menu && IsMenu(menu) && !GetMenu(handle_)) SetMenu(handle_, menu);
    // WS_SYSMENU comes back if the window had it at attach time and has since lost it.
    if ((styleAtAttach_ & WS_SYSMENU) && !(GetWindowLongW(handle_, GWL_STYLE) & WS_SYSMENU))
      SetWindowLongW(handle_, GWL_STYLE, GetWindowLongW(handle_, GWL_STYLE) | WS_SYSMENU);
    // The system's frame again, around the same client area.
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT after{};
    GetClientRect(handle_, &after);
    // If the system frame changes the client size, the window is resized to keep it: before 300 x
    // 200 and after 296 x 180 adds 4 to the width and 20 to the height. Minimised, maximised and
    // child windows are left as they are.
    if (!IsIconic(handle_) && !IsZoomed(handle_) && !child_ &&
        (Width(after) != Width(before) || Height(after) != Height(before))) {
      RECT wr{};
      GetWindowRect(handle_, &wr);
      SetWindowPos(handle_, nullptr, 0, 0, Width(wr) + Width(before) - Width(after),
                   Height(wr) + Height(before) - Height(after), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (state_ != StateRestoring) state_ = StateRestoring;
}
