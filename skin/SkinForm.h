// TSkinForm: the skinner of one top-level window, dialog or MDI child. The
// skin manager (skin/SkinDlg.h) makes one for each window it skins. The
// skinner classifies the window's frame from its styles, puts its own
// procedure in front of the window's (FormSkinWndProc), takes over the menu
// bar (skin/SkinMenuBar.h) and walks the form's controls to give each one
// it recognises a control skinner: by framework class, by the skin data's
// Skin3rd table, or, for bare child windows, by window class.
//
// The non-client area then belongs to the skin: the four frame parts and
// the caption are painted from the skin's frame elements, the caption
// buttons and the menu-bar items are frame objects (skin/SkinNCObjects.h)
// that the skinner finds under the mouse, and the client area is sized by
// WM_NCCALCSIZE to the skin's frame widths. Everything the system still
// does (moving, sizing, activation) goes through the window's own procedure.
//
// Creation, attaching, control selection and restoring are in
// SkinForm.cpp; the window procedure and the painting in SkinFormProc.cpp;
// the skinned system menu and the owner-drawn menu items in
// SkinFormMenus.cpp.
//
// GUI thread only.
#pragma once

#include "platform/Win.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/Messages.h"
#include "platform/Objects.h"
#include "platform/Timers.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "skin/SkinNCObjects.h"

class TSkinMenu;
class TWindowProcHook;
class TControlProcHook;

// The lParam of the CN_NOTIFY a skinned form sends itself when it is
// skinned (and posts when it is asked whether it is); the handler the form
// skinner puts on the form control answers it.
constexpr LPARAM SKIN_AFTERSKIN_LPARAM = 16802;

class TSkinForm : public TComponent, public ISkinFrameHost, public ISkinFormHost {
  KESTR_CLASS(TSkinForm, TComponent)
public:
  // States.
  static constexpr int StateNew = 0;        // before the first build
  static constexpr int StateAttached = 1;   // 3 is taken alike
  static constexpr int StateRestoring = 4;  // WM_NCDESTROY passes
  static constexpr int StateBuilding = 5;
  static constexpr int StateDetached = 6;  // to be purged
  // Form kinds.
  static constexpr int KindMDIFrame = 1;
  static constexpr int KindMDIChild = 2;
  // Border kinds.
  static constexpr int BorderSizeable = 0;
  static constexpr int BorderSingle = 1;
  static constexpr int BorderNone = 2;
  static constexpr int BorderDialog = 3;
  // Border icons.
  static constexpr int IconMaximize = 1;
  static constexpr int IconMinimize = 2;
  static constexpr int IconHelp = 4;
  static constexpr int IconSystemMenu = 8;
  static constexpr int IconTaskbar = 16;
  // Window states.
  static constexpr int WindowNormal = 0;
  static constexpr int WindowMaximized = 1;
  static constexpr int WindowMinimized = 2;

  explicit TSkinForm(TComponent* owner);
  ~TSkinForm() override;

  // -- Made by the manager
  // The window, the identifier of the manager that made the skinner and
  // the window's class name.
  void SetWindow(HWND window, intptr_t moduleId, const std::wstring& className);
  // Attaches to a framework form or control's window.
  void InitForControl(TSkinData* skinData, TControl* control);
  // Attaches to a window without a framework control.
  void InitForWindow(TSkinData* skinData);
  // Classifies the window and puts the skinned procedure in front (once).
  void InitSkin();

  // -- Control selection
  // Gives control X (whose parent is P) its skinner, or walks into it.
  void SkinFormControls(TControl* control, TControl* parent);
  // The Skin3rd lookup; true when the control was handled.
  bool SkinControlByKind(TControl* control);
  // A bare child window by its window class.
  void SkinChildWindows(HWND window);
  // Every child window of a bare window.
  void SkinAllChildWindows();
  // The components of a form: every control, then the popup menus.
  void SkinComponents(TComponent* form);
  // The child controls of a windowed control.
  void SkinChildren(TControl* control);
  // Drops skinners whose window went, then skins the form's controls again
  // (those already handled are left alone).
  void Reskin();
  // Not visible, tagged with DisableTag, answering the skinned query, or
  // already in the list.
  bool IsHandled(TControl* control);
  bool IsSkinned(TControl* control);
  // A radio or check group tagged with DisableTag passes the tag to its
  // items.
  void ApplyDisableTag(TControl* control);
  // The form's colour, then every skinner's.
  void SetControlColors();

  // -- Frame
  // Frame metrics from the skin and the caption buttons.
  void BuildFrameObjects();
  // Fits the window to the skinned frame (fromWindow: the client size is
  // read from the window rather than from the control).
  void AdjustFrameSize(bool fromWindow);
  // The window's icon at the small-icon size on magenta.
  void MakeCaptionIcon(TBitmap* bitmap);
  void DrawCaptionIcon(HDC dc, POINT at);
  static void RepaintWindow(HWND window);
  // The window region from the frame parts (transparent frame pixels cut
  // away); reused while the window keeps its size.
  void UpdateRegion();
  void ClearRegion();
  // Paints the frame on dc (0: the window's device context).
  void PaintFrame(HDC dc = nullptr);
  // Shows or hides each caption button by the window's state and places
  // the shown ones.
  void UpdateSysButtons();
  // The caption button under the point (window coordinates); nil for none.
  TWinSysButton* SysButtonAt(POINT point) const;
  // The frame object under the point: a caption button, else a bar item.
  TNCObject* ObjectAt(POINT point) const;
  // A screen point in window coordinates as the frame objects have them.
  POINT ScreenToWindow(POINT screen) const;
  // Runs a caption button's action at the point (screen coordinates).
  void ButtonAction(TWinSysButton* button, POINT screen);
  bool IsSysButtonShown(const TDataSkinSysButton* element) const;

  // -- Undoing
  // Restores the window and its control; the skinner stays in state 4
  // (restored) or, when asked, is marked detached for the purge.
  void Detach();
  void MarkDetached() { state_ = StateDetached; }

  // -- The window procedure and the timer
  void FormSkinWndProc(TMessage& msg);
  void FormTimerTimer(TObject* sender);
  // The skinned system menu at a screen point (a second opening within the
  // double-click time closes the window instead).
  void PopupSystemMenu(POINT screen);
  // The skinned system menu, built again from the window's.
  TPopupMenu* SystemMenu() const { return systemMenu_; }
  void BuildSystemMenu();
  // The image box, check mark, caption and shortcut of a menu item on its
  // off-screen canvas.
  void DrawMenuItemContent(TCanvas* canvas, const RECT& rect, bool selected, const std::wstring& caption,
                           bool enabled, bool checked, bool isDefault, int imageIndex, TImageList* images,
                           TShortCut shortCut, bool rightToLeft);

  // -- State
  HWND Handle() const { return handle_; }
  intptr_t ModuleId() const { return moduleId_; }
  const std::wstring& WindowClass() const { return className_; }
  TSkinData* SkinData() const { return skinData_; }
  int State() const { return state_; }
  int FormKind() const { return formKind_; }
  int BorderKind() const { return borderKind_; }
  int BorderIcons() const { return borderIcons_; }
  bool DialogFrame() const { return dialog_; }
  bool HasMenuBar() const { return menuBarFlag_; }
  TSkinMenu* MenuBar() const { return menuBar_; }
  int WindowState() const { return windowState_; }
  int BottomFrameHeight() const { return bottomHeight_; }
  TTimer* Timer() const { return timer_; }
  TSkinnerList& Skinners() { return skinners_; }
  TCanvas* SharedCanvas() const { return canvas_.get(); }
  bool ProcInstalled() const { return windowHook_ != nullptr; }
  HWND MDIClient() const { return mdiClient_; }

  // -- ISkinFrameHost
  HWND FrameWindow() const override { return handle_; }
  TControl* FormControl() const override { return control_; }
  bool FormActive() const override { return active_; }
  bool RightToLeft() const override { return rightToLeft_; }
  bool IsMDIChild() const override { return formKind_ == KindMDIChild; }
  bool IsMDIChildMaximized() override;
  int LeftFrameWidth() const override { return leftWidth_; }
  int RightFrameWidth() const override { return rightWidth_; }
  int CaptionHeight() const override { return captionHeight_; }
  int MenuBarHeight() const override { return menuBar_ ? menuBarHeight_ : 0; }
  TNCObject* HotObject() const override { return hot_; }
  void SetHotObject(TNCObject* object) override { hot_ = object; }
  int SysButtonCount() const override { return static_cast<int>(sysButtons_.size()); }
  TWinSysButton* SysButtons(int index) const override { return sysButtons_.at(static_cast<size_t>(index)).get(); }
  void PaintSysButton(TWinSysButton* button) override;
  void SetMenuMode(bool on) override { menuMode_ = on; }
  void SetOpenSubmenu(HMENU submenu) override { openSubmenu_ = submenu; }
  void CallSavedControlProc(TMessage& msg) override;
  void MenuBarPopupNext() override;
  void SwitchMenuActiveOn() override;
  TControl* MDIFrameControl() const override;

  // -- ISkinFormHost
  void AddSkinner(TSkinControl* skinner) override { skinners_.Add(skinner); }
  void RemoveSkinner(TSkinControl* skinner) override
  {
    if (hovered_ == skinner) hovered_ = nullptr;
    skinners_.Remove(skinner);
  }
  HWND FormHandle() const override { return handle_; }
  void ControlHovered(TSkinControl* skinner) override;
  // The control skinner of a bare window the mouse was last seen over.
  TSkinControl* Hovered() const { return hovered_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TSkinFormAccess;
  // Makes a skinner of the named class for control (owner: control) and
  // attaches it; nil when the class is not there.
  TSkinControl* Attach(const wchar_t* skinnerClass, TControl* control, bool applyColor);
  TSkinControl* AttachWindow(const wchar_t* skinnerClass, HWND window);
  TSkinControl* CreateSkinner(const wchar_t* skinnerClass, TComponent* owner);
  // A scroll-bar skinner (its own attach step); a scroll-bar control gets
  // the skinner of scroll-bar controls whatever it was routed to.
  TSkinControl* AttachScrollbar(const wchar_t* skinnerClass, TControl* control);
  bool Needs(TSkinControlType type) const;
  void ControlProc(TMessage& msg);
  void MDIClientProc(TMessage& msg);
  void CallOldProc(TMessage& msg);
  // Window state from the window placement; the frame metrics again.
  void ReadWindowState();
  void ComputeFrame();
  void FirstBuild();
  void AfterSkin();
  void HitTest(TMessage& msg);
  void NCCalcSize(TMessage& msg);
  void NCPaint(TMessage& msg);
  void NCActivate(TMessage& msg);
  void NCMouse(TMessage& msg);
  void SysCommand(TMessage& msg);
  void OwnerDrawMessage(TMessage& msg);
  // One menu item off-screen: the skin's MenuItem element (or the plain
  // colours) behind content, then copied to dc.
  void DrawMenuItemSkinned(HDC dc, const RECT& itemRect, const std::wstring& caption, bool selected,
                           bool frameworkItem, HMENU menu, const std::function<void(TCanvas*, const RECT&)>& content);
  void DrawMenuSeparator(HDC dc, const RECT& rect);
  void PaintFramePart(HDC dc, int part, const RECT& rect);
  void PaintCaption(HDC dc, const RECT& windowRect);
  void DrawCaptionText(TCanvas* canvas, const RECT& rect, int& textLeft, int& textRight);
  void PlaceSysButtons(int textLeft, int textRight, int windowWidth);
  void PaintSysButtonOn(HDC dc, TWinSysButton* button, int cell);
  void ReleaseHovered();
  // Makes the menu owner-drawn, keeping what it was for Detach; a popup
  // menu's items get the skin's drawing as their handlers.
  void MakeOwnerDrawn(TMenu* menu);
  void RestoreOwnerDrawn();
  // Popup menus report their items to the framework's popup list, not to
  // this window: each item the program neither draws nor measures itself
  // takes the skin's drawing (and gives it back when unhooked).
  void HookMenuItems(TMenuItem* parent);
  void UnhookMenuItems(TMenuItem* parent);
  void PopupItemDraw(TObject* sender, TCanvas* canvas, RECT rect, TOwnerDrawState state);
  void PopupItemMeasure(TObject* sender, TCanvas* canvas, int& width, int& height);
  void SystemMenuClick(TObject* sender);

  HWND handle_ = nullptr;
  intptr_t moduleId_ = 0;
  std::wstring className_;
  TControl* control_ = nullptr;
  TSkinData* skinData_ = nullptr;
  TWindowProcHook* windowHook_ = nullptr;
  bool unicode_ = false;
  TControlProcHook* controlHook_ = nullptr;
  int formKind_ = 0;
  int borderKind_ = BorderSizeable;
  int borderIcons_ = 0;
  bool sizeable_ = false;
  bool child_ = false;
  bool rightToLeft_ = false;
  bool dialog_ = false;
  LONG styleAtAttach_ = 0;
  TColor savedColor_ = clBtnFace;
  bool colorSaved_ = false;
  bool menuBarFlag_ = false;
  bool hadMenu_ = false;
  TSkinMenu* menuBar_ = nullptr;
  HMENU menuHandle_ = nullptr;
  int menuBarHeight_ = 0;
  TTimer* timer_ = nullptr;
  TSkinnerList skinners_;
  std::vector<std::unique_ptr<TWinSysButton>> sysButtons_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<TBitmap> frameBitmap_;
  std::unique_ptr<TBitmap> iconBitmap_;
  std::unique_ptr<TFont> captionFont_;
  int doubleClickTime_ = 500;
  HWND mdiClient_ = nullptr;
  TWindowProcHook* mdiClientHook_ = nullptr;
  bool savedMenuUpdate_ = true;
  int state_ = StateNew;
  bool active_ = false;
  int windowState_ = WindowNormal;
  int captionHeight_ = 0;
  int leftWidth_ = 0;
  int rightWidth_ = 0;
  int bottomHeight_ = 0;
  HMENU systemMenuHandle_ = nullptr;
  TNCObject* hot_ = nullptr;
  // The caption button the left button went down on; only it may act when
  // the button comes up, and only over itself.
  TWinSysButton* pressed_ = nullptr;
  TSkinControl* hovered_ = nullptr;
  bool doubleClicked_ = false;
  bool building_ = false;
  HICON captionIcon_ = nullptr;
  int iconSize_ = 16;
  HRGN region_ = nullptr;
  SIZE regionSize_{};
  TPopupMenu* systemMenu_ = nullptr;
  DWORD lastSystemMenu_ = 0;
  bool systemMenuOpened_ = false;
  bool menuMode_ = false;
  HMENU openSubmenu_ = nullptr;
  std::shared_ptr<bool> life_;
  // The menus made owner-drawn and whether they were before.
  std::vector<std::pair<TMenu*, bool>> ownerDrawn_;
};

// The CN_NOTIFY a skinned form sends itself (wParam 0, lParam 16802).
constexpr UINT SKIN_AFTERSKIN = CN_NOTIFY;
