// The skin manager.
#include "skin/SkinDlg.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/Guard.h"
#include "skin/SkinControl.h"
#include "skin/SkinForm.h"
#include "skin/SkinMenu.h"
#include "skin/SkinMessages.h"

namespace {

// The one CBT hook in the process. InstallHook sets it only once; later callers only take it over
// as owner, so callbacks reach at most one manager.
HHOOK g_cbtHook = nullptr;
// The manager that SkinCbtHookProc forwards events to. RemoveHook unhooks only when the caller is
// this owner.
TSkinManage* g_hookOwner = nullptr;
// Set by SetSkinHookDisabled. It is checked after CallNextHookEx, so other hooks in the chain
// still run while this hook does nothing.
bool g_hookDisabled = false;

// Lowercases a copy with towlower, so the caller's string is left alone. It is used for case-blind
// class-name tests; for example, "MDIClient" becomes "mdiclient".
std::wstring Lower(std::wstring s)
{
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// A case-sensitive substring test. Callers pass an already lowercased string where case must not
// matter.
bool Contains(const std::wstring& s, const wchar_t* part)
{
  return s.find(part) != std::wstring::npos;
}

// Sends SKIN_QUERY and waits at most 1000 ms, so a hung window cannot stall the caller. A timeout,
// a failed send or any reply other than 1 counts as not skinned.
bool AnswersSkinned(HWND window)
{
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, SKIN_QUERY, 0, 0, SMTO_NORMAL, 1000, &answer)) return false;
  return answer == 1;
}

// The owner form of a component, if it is one.
TCustomForm* OwnerForm(TComponent* component)
{
  // A null component, or an owner that is not a form, gives null.
  return component ? dynamic_cast<TCustomForm*>(component->Owner()) : nullptr;
}

LRESULT CALLBACK SkinCbtHookProc(int code, WPARAM wParam, LPARAM lParam)
{
  // The next hook runs first and its result is returned unchanged, so this hook never blocks
  // creation or activation.
  const LRESULT next = CallNextHookEx(g_cbtHook, code, wParam, lParam);
  if (g_hookDisabled || !g_hookOwner) return next;
  TSkinManage* manager = g_hookOwner;
  auto window = reinterpret_cast<HWND>(wParam);
  // The whole dispatch is guarded, so a failure while skinning does not leave the hook callback.
  GuardedVoid([&] {
    switch (code) {
      case HCBT_CREATEWND: {
        auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        // The creation data is preferred, and the window's style is queried only when it is
        // missing. The ex-style and parent below follow the same rule.
        const LONG style = create && create->lpcs ? create->lpcs->style : GetWindowLongW(window, GWL_STYLE);
        const DWORD exStyle = create && create->lpcs ? create->lpcs->dwExStyle : GetWindowLongW(window, GWL_EXSTYLE);
        const std::wstring cls = GetWindowClassName(window);
        // A size-grip scrollbar is not skinned as a window of its own. It is handed to the skinner
        // of its parent form.
        if (_wcsicmp(cls.c_str(), L"ScrollBar") == 0 && (style & SBS_SIZEGRIP)) {
          HWND parent = create && create->lpcs ? create->lpcs->hwndParent : GetParent(window);
          if (TSkinForm* form = manager->FindForm(parent)) form->SkinChildWindows(window);
        } else if (!(style & WS_CHILD) && cls == L"#32768") {
          if (!manager->PopupSkinningOff()) manager->SkinPopupMenu(window);
        } else if (exStyle & WS_EX_MDICHILD) {
          manager->SkinWindow(window);
        }
        break;
      }
      // UnskinWindow frees only popup-menu skinners; form skinners are not touched here.
      case HCBT_DESTROYWND:
        manager->UnskinWindow(window);
        break;
      case HCBT_ACTIVATE:
        // The first activation moves the manager out of idle. After that, QueueSkinAction runs
        // actions through the timer instead of only switching the skinning flag.
        if (manager->State() == TSkinManage::StateIdle) manager->SetState(TSkinManage::StateActive);
        manager->SkinWindow(window);
        break;
      default:
        break;
    }
  });
  return next;
}

// Made lazily by the factory from UseSkinManage. It is cleared by FreeSkinManager or by the
// manager's own destructor.
TSkinManage* g_manager = nullptr;

}  // namespace

// ---------------------------------------------------------------------------

TSkinManage* SkinManager()
{
  return g_manager;
}

void UseSkinManage()
{
  // The factory makes a master manager at most once; later calls return the same object.
  SetSkinManagerFactory([]() -> ISkinManager* {
    if (!g_manager) g_manager = new TSkinManage(true, 0);
    return g_manager;
  });
}

void FreeSkinManager()
{
  TSkinManage* m = g_manager;
  if (!m) return;
  // The process-wide current manager is reset before deletion, so it never points at the freed
  // object.
  if (CurrentSkinManager() == m) ResetSkinManager();
  delete m;
  g_manager = nullptr;
}

void SetSkinHookDisabled(bool disabled)
{
  g_hookDisabled = disabled;
}

// ---------------------------------------------------------------------------
// Life

TSkinManage::TSkinManage(bool master, intptr_t moduleId)
    : TComponent(nullptr), moduleId_(master ? 0 : moduleId)
{
  // Only a master makes the shared lists. A non-master has none until LinkTo gives it the master's
  // lists.
  if (master) lists_ = std::make_shared<Lists>();
  timer_ = new TTimer(this);
  timer_->SetEnabled(false);
  // The timer starts disabled. QueueSkinAction sets its interval and enables it, and RunSkinAction
  // disables it first, so one queued action gives one run.
  timer_->SetInterval(100);
  timer_->SetOnTimer(TNotifyEvent(this, &TSkinManage::RunSkinAction));
}

TSkinManage::~TSkinManage()
{
  // The shut-down state is set first, so Purge returns at once during the teardown below.
  state_ = StateShutDown;
  skinning_ = false;
  if (timer_) timer_->SetEnabled(false);
  // A manager with no master_ owns the lists. It unhooks the listed hooks, frees every form
  // skinner, drops popups and skin data, and unlinks each linked manager.
  if (lists_ && !master_) {
    for (HHOOK h : lists_->hooks) UnhookWindowsHookEx(h);
    lists_->hooks.clear();
    UnskinAll();
    // Form skinners owned by their controls are freed here too: the list
    // holds what is left.
    while (!lists_->forms.empty()) {
      TSkinForm* f = lists_->forms.back();
      lists_->forms.pop_back();
      GuardedVoid([f] { f->Free(); });
    }
    lists_->popups.clear();
    for (TSkinData* sd : lists_->skinData) sd->RemoveFreeNotification(this);
    lists_->skinData.clear();
    for (TSkinManage* linked : lists_->linked) linked->LinkTo(nullptr);
    lists_->linked.clear();
  } else if (master_ && lists_) {
    auto& linked = lists_->linked;
    linked.erase(std::remove(linked.begin(), linked.end(), this), linked.end());
    // Copied first, so the skinners are freed from a fixed set rather than while walking the
    // shared vector.
    std::vector<TSkinForm*> mine;
    for (TSkinForm* f : lists_->forms)
      if (f->ModuleId() == moduleId_) mine.push_back(f);
    for (TSkinForm* f : mine) GuardedVoid([f] { f->Free(); });
  }
  // Releases the global hook only if this manager owns it.
  RemoveHook();
  if (g_manager == this) g_manager = nullptr;
}

void TSkinManage::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // A freed timer is forgotten, and every later use checks for null.
  if (component == timer_) timer_ = nullptr;
  if (auto* sd = dynamic_cast<TSkinData*>(component)) {
    if (lists_) {
      auto& list = lists_->skinData;
      list.erase(std::remove(list.begin(), list.end(), sd), list.end());
    }
    if (current_ == sd) current_ = nullptr;
    if (main_ == sd) main_ = nullptr;
  }
  // Losing the MDI frame also clears its client window, so both are set or both are null.
  if (component == mdiFrame_) {
    mdiFrame_ = nullptr;
    mdiClient_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Skin data

void TSkinManage::AddSkinData(TSkinData* skinData)
{
  if (!skinData || !lists_) return;
  auto& list = lists_->skinData;
  // A duplicate is not added again, but FreeNotification is still requested. The first sfMainform
  // data becomes main_.
  if (std::find(list.begin(), list.end(), skinData) == list.end()) list.push_back(skinData);
  skinData->FreeNotification(this);
  if (!main_ && skinData->SkinFormtype() == sfMainform) main_ = skinData;
}

void TSkinManage::RemoveSkinData(TSkinData* skinData)
{
  if (!lists_) return;
  auto& list = lists_->skinData;
  list.erase(std::remove(list.begin(), list.end(), skinData), list.end());
  if (current_ == skinData) current_ = nullptr;
  if (main_ == skinData) main_ = nullptr;
}

void TSkinManage::BeginSingleForm()
{
  // Only counts calls; SingleForms reports the count.
  ++singleForms_;
}

HWND TSkinManage::OwnerFormWindow(TSkinData* skinData)
{
  TCustomForm* form = OwnerForm(skinData);
  // A form being destroyed is given no window.
  if (!form || form->HasState(csDestroying)) return nullptr;
  // The component is loaded while its form's layout is read, before the
  // form has a window: the window is made now, as the skin needs one.
  if (!form->HandleAllocated() && !Guarded([form] {
        form->HandleNeeded();
        return true;
      }, false))
    return nullptr;
  // Checked again, so null is returned if HandleNeeded still produced no window.
  return form->HandleAllocated() ? form->Handle() : nullptr;
}

void TSkinManage::SkinOwnerForm(TSkinData* skinData)
{
  HWND window = OwnerFormWindow(skinData);
  if (!window) return;
  // Skinning is switched on first, because SkinWindow returns at once while it is off.
  skinning_ = true;
  SkinWindow(window);
}

// ---------------------------------------------------------------------------
// Hook

void TSkinManage::InstallHook()
{
  // When a hook already exists, this manager only takes ownership, so the latest caller receives
  // the callbacks.
  if (g_cbtHook) {
    g_hookOwner = this;
    return;
  }
  g_cbtHook = SetWindowsHookExW(WH_CBT, SkinCbtHookProc, nullptr, GetCurrentThreadId());
  // If SetWindowsHookExW fails, no owner is recorded and HookInstalled stays false.
  if (g_cbtHook) g_hookOwner = this;
}

void TSkinManage::RemoveHook()
{
  if (g_hookOwner != this) return;
  if (g_cbtHook) UnhookWindowsHookEx(g_cbtHook);
  g_cbtHook = nullptr;
  g_hookOwner = nullptr;
}

bool TSkinManage::HookInstalled() const
{
  return g_cbtHook && g_hookOwner == this;
}

// ---------------------------------------------------------------------------
// Actions

void TSkinManage::QueueSkinAction(int code, int delayMs)
{
  // The newest code replaces any pending one. A delay below 1 ms becomes 1 ms; for example, 0
  // gives 1 ms.
  action_ = code;
  if (timer_) timer_->SetInterval(static_cast<uint32_t>(std::max(delayMs, 1)));
  // While idle, codes 1 and 2 only switch the flag and the timer is not started, though action_
  // keeps the code.
  if (state_ == StateIdle) {
    if (code == 1) skinning_ = true;
    if (code == 2) skinning_ = false;
    return;
  }
  // The owning manager passes current_ to each linked manager. On code 1 it also queues their own
  // skin pass after 300 ms.
  if (lists_ && !master_) {
    for (TSkinManage* linked : lists_->linked) {
      linked->SetCurrentSkinData(current_);
      if (code == 1) {
        linked->SetSkinning(true);
        linked->QueueSkinAction(1, 300);
      } else if (code == 2) {
        linked->SetSkinning(false);
      }
    }
  }
  if (timer_) timer_->SetEnabled(true);
}

void TSkinManage::RunSkinAction(TObject*)
{
  // Disabled at once, so each queued action runs only once.
  if (timer_) timer_->SetEnabled(false);
  TSkinData* sd = current_;
  // With no current skin data, nothing runs and action_ keeps its code.
  if (!sd) return;
  const int code = action_;
  // sfOnlyThisForm limits skinning and unskinning to the owner form of the skin data.
  const bool single = sd->SkinFormtype() == sfOnlyThisForm;
  switch (code) {
    case 1:
      if (single) {
        skinning_ = true;
        // The one form, shown or not: no hook may be there to skin it
        // when it shows.
        HWND window = OwnerFormWindow(sd);
        // Only a top-level owner form is skinned here. mdiPass_ is raised for just this one call.
        if (window && !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
          mdiPass_ = true;
          SkinWindow(window);
          mdiPass_ = false;
        }
      } else {
        SkinAll();
      }
      break;
    case 2:
      if (single) {
        skinning_ = false;
        Purge();
        // Walks from the end and frees only the first skinner found for this skin data; the break
        // stops after one.
        for (int i = FormCount() - 1; i >= 0; --i) {
          TSkinForm* f = Forms(i);
          if (f->SkinData() != sd) continue;
          lists_->forms.erase(lists_->forms.begin() + i);
          FreeForm(f);
          break;
        }
      } else {
        UnskinAll();
        if (lists_ && !master_)
          for (TSkinManage* linked : lists_->linked) linked->SetSkinning(false);
      }
      break;
    case 3:
      Reload();
      break;
    // Code 6 frees every detached skinner of any module, unlike Purge, which keeps to this
    // manager's module id.
    case 6: {
      std::vector<TSkinForm*> gone;
      for (TSkinForm* f : lists_->forms)
        if (f->State() == TSkinForm::StateDetached) gone.push_back(f);
      for (TSkinForm* f : gone) {
        RemoveForm(f);
        GuardedVoid([f] { f->Free(); });
      }
      break;
    }
    // Code 7 re-skins reskinWindow_: the old skinner is detached, marked, purged, and a new one is
    // made. The early return keeps current_ and skips OnSkinChanged.
    case 7: {
      if (single) return;
      HWND window = reskinWindow_;
      if (TSkinForm* f = FindForm(window)) {
        GuardedVoid([f] { f->Detach(); });
        f->MarkDetached();
        Purge();
        SkinWindow(window);
      }
      return;
    }
    default:
      // Codes without an action of their own still end the action.
      break;
  }
  // Cleared first: a handler that queues the next action keeps it.
  current_ = nullptr;
  // The handler gets the skin data saved before current_ was cleared.
  if (sd->OnSkinChanged) sd->OnSkinChanged(sd);
}

void TSkinManage::SkinAll()
{
  skinning_ = true;
  mdiPass_ = true;
  Purge();
  if (Screen) {
    std::vector<HWND> windows;
    // Only forms that have a window and are visible and top-level are taken. All are gathered
    // before any is skinned.
    for (int i = Screen->CustomFormCount() - 1; i >= 0; --i) {
      TCustomForm* form = Screen->CustomForms(i);
      if (!form->HandleAllocated()) continue;
      HWND h = form->Handle();
      if (IsWindowVisible(h) && !(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) windows.push_back(h);
    }
    for (HWND h : windows) SkinWindow(h);
  }
  mdiPass_ = false;
  // As in QueueSkinAction, linked managers get current_ and their own skin pass after 300 ms.
  if (lists_ && !master_)
    for (TSkinManage* linked : lists_->linked) {
      linked->SetCurrentSkinData(current_);
      linked->SetSkinning(true);
      linked->QueueSkinAction(1, 300);
    }
}

void TSkinManage::FreeForm(TSkinForm* f)
{
  // The handle is read before the skinner is freed, so the window can still be repainted
  // afterwards.
  HWND window = f->Handle();
  // Detach and Free are guarded separately, so a failing detach still lets the skinner be freed.
  GuardedVoid([f] { f->Detach(); });
  GuardedVoid([f] { f->Free(); });
  TSkinForm::RepaintWindow(window);
}

void TSkinManage::UnskinAll()
{
  skinning_ = false;
  if (!lists_) return;
  Purge();
  // Pops from the back until the list is empty; each skinner is detached, freed, and its window
  // repainted.
  while (!lists_->forms.empty()) {
    TSkinForm* f = lists_->forms.back();
    lists_->forms.pop_back();
    FreeForm(f);
  }
}

void TSkinManage::Reload()
{
  Purge();
  std::vector<TSkinForm*> forms;
  // Skinners are matched to current_ by pointer. If current_ is null, only skinners with no skin
  // data match.
  for (TSkinForm* f : lists_->forms)
    if (f->SkinData() == current_) forms.push_back(f);
  // Each rebuild is guarded on its own. Every skinner is rebuilt before any repaint, and then each
  // frame is redrawn at once.
  for (TSkinForm* f : forms) {
    GuardedVoid([f] {
      f->ClearRegion();
      f->BuildFrameObjects();
      f->SetControlColors();
      if (f->HasMenuBar()) f->AdjustFrameSize(true);
      f->UpdateRegion();
    });
  }
  for (TSkinForm* f : forms) TSkinForm::RepaintWindow(f->Handle());
  for (TSkinForm* f : forms)
    if (f->Handle()) RedrawWindow(f->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void TSkinManage::Refresh()
{
  Reload();
}

void TSkinManage::Purge()
{
  // Nothing is purged during shutdown or when there are no lists.
  if (state_ == StateShutDown || !lists_) return;
  auto& forms = lists_->forms;
  // Walks backward, so erasing at index i leaves the lower, unvisited indexes in place. Only
  // detached skinners of this module id are freed.
  for (int i = static_cast<int>(forms.size()) - 1; i >= 0; --i) {
    TSkinForm* f = forms[static_cast<size_t>(i)];
    if (f->State() == TSkinForm::StateDetached && f->ModuleId() == moduleId_) {
      forms.erase(forms.begin() + i);
      GuardedVoid([f] { f->Free(); });
    }
  }
}

void TSkinManage::RemoveForm(TSkinForm* form)
{
  if (!lists_) return;
  auto& forms = lists_->forms;
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

// ---------------------------------------------------------------------------
// Windows

TSkinForm* TSkinManage::FindForm(HWND window) const
{
  if (!window || !lists_) return nullptr;
  for (TSkinForm* f : lists_->forms)
    if (f->Handle() == window) return f;
  return nullptr;
}

TSkinPopMenu* TSkinManage::FindPopup(HWND window) const
{
  if (!window || !lists_) return nullptr;
  for (auto& p : lists_->popups)
    if (p->Handle() == window) return p.get();
  return nullptr;
}

TControl* TSkinManage::FindControl(HWND window) const
{
  if (!window) return nullptr;
  // The screen's forms win over the control the window is tagged with.
  if (Screen)
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
      TCustomForm* form = Screen->CustomForms(i);
      if (form->HandleAllocated() && form->Handle() == window) return form;
    }
  return dynamic_cast<TControl*>(SkinControlOfWindow(window));
}

TSkinData* TSkinManage::ChooseSkinData(HWND window, const std::wstring& className) const
{
  // Order: the sfOnlyThisForm data whose owner form has this window; for "tmessageform" or
  // "#32770" the first sfDialog; then the first sfMainform; else the first in the list; null if
  // the list is empty.
  if (!lists_) return nullptr;
  const auto& list = lists_->skinData;
  for (TSkinData* sd : list) {
    if (sd->SkinFormtype() != sfOnlyThisForm) continue;
    TCustomForm* form = OwnerForm(sd);
    if (form && form->HandleAllocated() && form->Handle() == window) return sd;
  }
  const std::wstring lower = Lower(className);
  // For example, with [A sfMainform, B sfDialog], class "#32770" gives B while "TForm2" gives A.
  if (lower == L"tmessageform" || lower == L"#32770")
    for (TSkinData* sd : list)
      if (sd->SkinFormtype() == sfDialog) return sd;
  for (TSkinData* sd : list)
    if (sd->SkinFormtype() == sfMainform) return sd;
  return list.empty() ? nullptr : list.front();
}

bool TSkinManage::SkinWindow(HWND h)
{
  // 1.
  if (!skinning_ || !h || !IsWindow(h) || !lists_) return false;
  // Detached skinners of this module are dropped first, so FindForm is not answered by one that is
  // about to be freed.
  Purge();
  // A window is left alone if it already has a skinner here, or if it answers SKIN_QUERY with 1.
  if (FindForm(h) || AnswersSkinned(h)) return false;
  // 2.
  TControl* control = FindControl(h);
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(h, GWL_EXSTYLE);
  const bool mdiChild = (exStyle & WS_EX_MDICHILD) != 0;
  // 3.
  if (!mdiPass_ && (style & WS_CHILD) && !mdiChild && Lower(GetWindowClassName(GetParent(h))) != L"mdiclient")
    return false;
  // 4.
  const std::wstring cls = GetWindowClassName(h);
  // With no control, only windows of the main executable's instance, or of class "#32770", are
  // taken.
  if (!control && reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(h, GWLP_HINSTANCE)) != GetModuleHandleW(nullptr) &&
      cls != L"#32770")
    return false;
  // 5.
  RECT r{};
  GetWindowRect(h, &r);
  // A window with zero area is skipped unless it is an MDI child. For example, a 300 by 0 rect
  // gives 0 and is rejected.
  if ((r.right - r.left) * (r.bottom - r.top) == 0 && !mdiChild) return false;
  // A control whose tag is 99 is never skinned.
  if (control && control->Tag() == 99) return false;
  // 6.
  const std::wstring lower = Lower(cls);
  // These classes are rejected before the skin data is consulted.
  if (Contains(cls, L"TcxPopupEditPopupWindow") || Contains(cls, L"TTERenderWindow") || cls == L"TApplication")
    return false;
  // verdict is the default passed to SkinWindowClass, which has the final say. The tests below can
  // only turn it false.
  bool verdict = true;
  if (main_ && Contains(lower, L"preview") && !main_->Options().Contains(xoPreview)) verdict = false;
  if (cls == L"#32770" && (style & 0x200)) verdict = false;
  if (lower == L"tpopupdbtreeview") verdict = false;
  // 7.
  TSkinData* sd = ChooseSkinData(h, cls);
  // Skin data that is still loading is not used.
  if (!sd || sd->Loading()) return false;
  // The control is passed when there is one; otherwise the skin data itself is passed.
  if (!sd->SkinWindowClass(control ? static_cast<TObject*>(control) : sd, cls, verdict)) return false;
  // 8.
  auto* form = new TSkinForm(control);
  form->SetWindow(h, moduleId_, cls);
  // The skinner is listed before it is initialised, so it stays listed and findable even if the
  // guarded init fails.
  lists_->forms.push_back(form);
  GuardedVoid([&] {
    if (control)
      form->InitForControl(sd, control);
    else
      form->InitForWindow(sd);
  });
  // The first build is posted rather than sent, so it runs later from the window's message queue,
  // not inside this call.
  PostMessageW(h, SKIN_FIRSTBUILD, 0, SKIN_FIRSTBUILD_LPARAM);
  return true;
}

bool TSkinManage::UnskinWindow(HWND window)
{
  if (!lists_) return false;
  auto& popups = lists_->popups;
  auto it = std::find_if(popups.begin(), popups.end(), [&](auto& p) { return p->Handle() == window; });
  if (it == popups.end()) return false;
  // The skinner is moved out and erased before it is destroyed, so the list no longer holds it
  // during destruction.
  std::unique_ptr<TSkinPopMenu> popup = std::move(*it);
  popups.erase(it);
  popup.reset();
  // Once no popup is left, the source of the next menu falls back to popup.
  if (popups.empty()) menuSource_ = MenuFromPopup;
  return true;
}

void TSkinManage::SkinPopupMenu(HWND window)
{
  if (!skinning_ || !lists_ || FindPopup(window)) return;
  if (AnswersSkinned(window)) return;
  TSkinData* sd = ChooseSkinData(window, L"#32768");
  if (!sd || sd->Loading()) return;
  const TSkinControlTypes c = sd->SkinControls();
  // The source picks the control type required: popup needs xcPopupMenu; bar needs xcMainMenu or
  // xcMenuItem; any other source needs xcSystemMenu.
  const bool allowed = menuSource_ == MenuFromPopup ? c.Contains(xcPopupMenu)
                       : menuSource_ == MenuFromBar ? c.Contains(xcMainMenu) || c.Contains(xcMenuItem)
                                                    : c.Contains(xcSystemMenu);
  if (!allowed) return;
  auto popup = std::make_unique<TSkinPopMenu>();
  popup->Subclass(window, sd, menuSource_);
  lists_->popups.push_back(std::move(popup));
}

void TSkinManage::HandMenuToPopup(HMENU menu)
{
  // A menu already held by a popup skinner is not handed out again.
  if (!lists_ || !menu || PopupForMenu(menu)) return;
  // Searches newest first and gives the menu to the most recent popup skinner that lacks one.
  for (auto it = lists_->popups.rbegin(); it != lists_->popups.rend(); ++it)
    if (!(*it)->Menu) {
      (*it)->Menu = menu;
      return;
    }
}

TSkinPopMenu* TSkinManage::PopupForMenu(HMENU menu) const
{
  if (!lists_ || !menu) return nullptr;
  for (auto& p : lists_->popups)
    if (p->Menu == menu) return p.get();
  return nullptr;
}

void TSkinManage::SetMenuActive(bool on)
{
  // No change means no redraw is posted.
  if (menuActive_ == on) return;
  menuActive_ = on;
  if (main_ && main_->Options().Contains(xoMDIChildBorder)) return;
  if (!lists_) return;
  // Posts SKIN_REPAINTFRAME to each MDI-frame skinner that has a window.
  for (TSkinForm* f : lists_->forms)
    if (f->FormKind() == TSkinForm::KindMDIFrame && f->Handle()) PostMessageW(f->Handle(), SKIN_REPAINTFRAME, 0, 0);
}

void TSkinManage::SetMDIClient(HWND client, TControl* frame)
{
  // The old frame's notification is dropped first, so Notification only reacts to the current
  // frame.
  if (mdiFrame_) mdiFrame_->RemoveFreeNotification(this);
  mdiClient_ = client;
  mdiFrame_ = frame;
  if (mdiFrame_) mdiFrame_->FreeNotification(this);
}

void TSkinManage::LinkTo(TSkinManage* master)
{
  // Linking shares the master's lists, main data and skinning flag, and sets the active state. A
  // master without lists is treated like nil.
  if (master && master->lists_) {
    lists_ = master->lists_;
    main_ = master->main_;
    master_ = master;
    state_ = StateActive;
    skinning_ = master->skinning_;
    lists_->linked.push_back(this);
  } else {
    // Unlinking leaves the shared linked list, drops the lists, and shuts down, releasing the
    // global hook if this manager owns it.
    if (master_ && lists_) {
      auto& linked = lists_->linked;
      linked.erase(std::remove(linked.begin(), linked.end(), this), linked.end());
    }
    lists_.reset();
    main_ = nullptr;
    master_ = nullptr;
    skinning_ = false;
    state_ = StateShutDown;
    RemoveHook();
  }
}
