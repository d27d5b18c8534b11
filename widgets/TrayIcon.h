// TTrayIcon: an icon with a tip in the notification area. It turns the
// shell's callback messages into mouse, click and balloon events, pops up a
// menu, shows balloon hints, cycles icons from an image list and can send
// the main window to the tray instead of the taskbar. Main thread only.
// An icon read from a layout goes to the shell once the program is idle, so
// a first screen never waits for the notification area.
//
// Every icon of the process reports to one hidden window (the tray
// handler's); the callback names the icon by a number of ours, looked up
// among the icons alive.
#pragma once

#include "platform/Win.h"

#include <shellapi.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/Objects.h"

class TControlProcHook;
class TImageList;
class TPopupMenu;
class TSimpleTimer;
class TTrayIcon;

// The message the shell sends to the handler's window: wParam the icon id,
// lParam the event.
constexpr UINT WM_TRAYNOTIFY = 2048;

KESTR_ENUM(TBalloonHintIcon, bitNone, bitInfo, bitWarning, bitError, bitUser)

using TCycleEvent = Closure<void(TObject* sender, int nextIndex)>;
using TStartupEvent = Closure<void(TObject* sender, bool& showMainForm)>;

// The shell call every icon goes through (Shell_NotifyIconW); tests put
// their own in place to play the shell.
extern BOOL (*ShellNotifyIconCall)(DWORD message, NOTIFYICONDATAW* data);

// The hidden window of all icons, one per process while any icon exists.
class TTrayIconHandler : public TObject {
  KESTR_CLASS(TTrayIconHandler, TObject)
public:
  // The handler alive now; nil while no icon exists.
  static TTrayIconHandler* Current();
  HWND Window() const { return window_; }
  uint32_t RefCount() const { return refCount_; }

private:
  friend class TTrayIcon;
  friend struct TTrayIconHandlerFinal;
  TTrayIconHandler();
  ~TTrayIconHandler() override;
  static TTrayIconHandler* Acquire(TTrayIcon* icon);
  static void Release(TTrayIcon* icon);
  void WndProc(TMessage& msg);
  // The program ends: the objects left forget the handler.
  void DetachAll();
  // Looks whether the notification area went or was made anew.
  void WatchShellTick(TObject* sender);
  // What the notification area's window is now.
  void NoteShell();

  HWND window_ = nullptr;
  uint32_t refCount_ = 0;
  std::map<UINT, TTrayIcon*> icons_;
  UINT lastId_ = 0;
  std::unique_ptr<TSimpleTimer> shellWatch_;
  // The notification area's window when last looked at; nil: none.
  HWND shell_ = nullptr;
};

class TTrayIcon : public TComponent {
  KESTR_CLASS(TTrayIcon, TComponent)
public:
  static void Publish(TPublisher<TTrayIcon>& p);

  explicit TTrayIcon(TComponent* owner);
  ~TTrayIcon() override;
  void Loaded() override;

  // Whether an icon without an image of its own shows the program's icon
  // (the system's application icon when the program has none).
  virtual bool LoadDefaultIcon();
  // Each true when the shell call succeeds.
  virtual bool ShowIcon();
  virtual bool HideIcon();
  virtual bool ModifyIcon();

  // A balloon over the icon; timeoutSeconds goes to the shell in ms. Texts
  // longer than their fields are cut (title 63, text 255 characters).
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, unsigned timeoutSeconds,
                   TBalloonHintIcon iconType);
  bool HideBalloon();
  // PopupMenu at the cursor.
  void PopupAtCursor();
  // The main form back from the tray: visible, normal, in front.
  void RestoreMainForm();
  // The main form hidden, and the application window too (no taskbar
  // button).
  void HideMainForm();

  // The icon's number in the shell's callbacks (unique among live icons).
  UINT IconId() const { return data_.uID; }
  // What the last shell call was given.
  const NOTIFYICONDATAW& IconData() const { return data_; }
  // 0: classic callbacks; 1: the shell's version 3 behaviour (keyboard
  // selection, WM_CONTEXTMENU).
  int IconVersion() const { return iconVersion_; }
  void SetIconVersion(int value);

  // -- Published
  bool DesignPreview() const { return designPreview_; }
  void SetDesignPreview(bool value) { designPreview_ = value; }
  TImageList* IconList() const { return iconList_; }
  void SetIconList(TImageList* value);
  bool CycleIcons() const { return cycleIcons_; }
  void SetCycleIcons(bool value);
  uint32_t CycleInterval() const { return cycleInterval_; }
  void SetCycleInterval(uint32_t value) { cycleInterval_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& value);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  TIcon* Icon() const { return icon_.get(); }
  void SetIcon(TIcon* value);
  bool IconVisible() const { return iconVisible_; }
  void SetIconVisible(bool value);
  int IconIndex() const { return iconIndex_; }
  void SetIconIndex(int value);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* value);
  bool LeftPopup() const { return leftPopup_; }
  void SetLeftPopup(bool value) { leftPopup_ = value; }
  bool WantEnterExitEvents() const { return wantEnterExitEvents_; }
  void SetWantEnterExitEvents(bool value);
  bool MinimizeToTray() const { return minimizeToTray_; }
  void SetMinimizeToTray(bool value) { minimizeToTray_ = value; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;
  TCycleEvent OnCycle;
  TNotifyEvent OnBalloonHintShow;
  TNotifyEvent OnBalloonHintHide;
  TNotifyEvent OnBalloonHintTimeout;
  TNotifyEvent OnBalloonHintClick;
  TNotifyEvent OnMinimizeToTray;
  TStartupEvent OnStartup;

protected:
  void Notification(TComponent* component, TOperation operation) override;
  virtual void Click();
  virtual void DblClick();
  virtual void DoCycle(int nextIndex);
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseEnter();
  virtual void MouseExit();
  virtual void DoMinimizeToTray();

  TSimpleTimer* CycleTimer() const { return cycleTimer_.get(); }
  TSimpleTimer* ClickTimer() const { return clickTimer_.get(); }
  TSimpleTimer* ExitTimer() const { return exitTimer_.get(); }
  TSimpleTimer* MenuKeysTimer() const { return menuKeysTimer_.get(); }

private:
  friend class TTrayIconHandler;
  bool Loading() const { return HasState(csLoading); }
  bool Notify(DWORD message);
  void InitIconData();
  void HandleCallback(UINT event);
  TShiftState ShiftNow(TShiftStateItem button) const;
  void ClickDefaultItem();
  void IconChanged(TObject* sender);
  void CycleTimerTick(TObject* sender);
  void ClickTimerTick(TObject* sender);
  void ExitTimerTick(TObject* sender);
  // Runs while the menu shows.
  void MenuKeysTick(TObject* sender);
  void HookFormProc(TMessage& msg);
  bool HookAppProc(TMessage& msg);
  bool MinimizeOwnerToTray();
  // Puts the icon in the notification area when the shell does not have
  // it; false when it cannot (there is no notification area).
  bool IconInShell();
  // A notification area made anew has none of the icons before it: a shown
  // icon is added again.
  void AddAgain();
  // The notification area went: a main form sent there waits minimised as
  // a normal window instead, where the user can get it back.
  void ShellGone();
  bool AskStartup();
  TWinControl* OwnerControl() const;
  // The window made foreground around the menu.
  HWND ForegroundTarget() const;
  // What the layout asked of the shell (Loaded's part after the start-up
  // question), run once the program is idle.
  void TellShellLoadedState();

  TTrayIconHandler* handler_ = nullptr;
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
  NOTIFYICONDATAW data_{};
  std::unique_ptr<TIcon> icon_;
  std::unique_ptr<TSimpleTimer> cycleTimer_;
  std::unique_ptr<TSimpleTimer> clickTimer_;
  std::unique_ptr<TSimpleTimer> exitTimer_;
  std::unique_ptr<TSimpleTimer> menuKeysTimer_;
  TControlProcHook* formHook_ = nullptr;
  bool appHooked_ = false;

  bool designPreview_ = false;
  TImageList* iconList_ = nullptr;
  bool cycleIcons_ = false;
  uint32_t cycleInterval_ = 0;
  bool enabled_ = true;
  std::wstring hint_;
  bool showHint_ = true;
  bool iconVisible_ = false;
  int iconIndex_ = 0;
  TPopupMenu* popupMenu_ = nullptr;
  bool leftPopup_ = false;
  bool wantEnterExitEvents_ = false;
  bool minimizeToTray_ = false;
  int iconVersion_ = 0;

  POINT lastMouse_{};
  bool cursorOutside_ = true;
  bool leftPressed_ = false;
  bool clickWaiting_ = false;
  bool dblClickSeen_ = false;
  bool firstShowPending_ = true;
  // The main form was hidden in the notification area and not shown since.
  bool mainFormInTray_ = false;
  // Loaded, and the shell not told of the icon yet.
  bool shellWaiting_ = false;
};
