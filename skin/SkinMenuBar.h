// The skinned menu bar of one form: the form's menu becomes one TMenuBtn
// per top-level item, the native menu bar leaves the window and the skin
// draws the bar in the non-client area. A bar item opens its submenu with
// TrackPopupMenu; while it is open a thread hook follows the keyboard and
// the mouse so that the user moves along the bar as on a native one (Left
// and Right past the ends of a submenu, the mouse over another bar item).
//
// The form skinner (through ISkinFrameHost, skin/SkinNCObjects.h) owns the
// TSkinMenu and drives it:
//   - ReadMenu when it attaches, on CM_MENUCHANGED and on WM_MDIDESTROY;
//     ReadMDIMenu after WM_MDISETMENU; MenuHandle goes back on the window
//     (SetMenu) when it lets go;
//   - Paint in its non-client painting; ItemAt after its caption buttons
//     when it looks for the object under the mouse; a non-client press on a
//     TMenuBtn: MouseDown, then PopupItem;
//   - DialogChar for CM_DIALOGCHAR of the form control (the handler it put
//     in front of the control's WindowProc), MenuBarItemMessage for
//     SKIN_MENUBARITEM;
//   - it frees the TSkinMenu, or calls ForgetForm, in its own destructor.
// Moving to another bar item while a submenu shows closes the submenu and
// then posts WM_NCLBUTTONDOWN (wParam 1, the item's top-left + (1, 1) in
// screen coordinates) to the window: the form skinner's non-client press
// opens it. Moving never opens an item without a submenu (it would run the
// item's command).
//
// GUI thread only; one submenu of a bar is tracked at a time.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/Messages.h"
#include "platform/Objects.h"
#include "skin/SkinData.h"
#include "skin/SkinNCObjects.h"

class TSkinMenu;

// One item of the bar.
class TMenuBtn : public TNCObject {
  KESTR_CLASS(TMenuBtn, TNCObject)
public:
  TMenuBtn(ISkinFrameHost* form, TSkinMenu* bar) : TNCObject(form), bar_(bar) {}

  TSkinMenu* Bar() const { return bar_; }

  // On the window's device context: its part of the bar's background, a
  // frame in ButtonHilight while hot or pressed, the caption.
  void Paint() override;
  void PaintOn(HDC dc);

  int Index = 0;
  bool Enabled = true;
  UINT Command = 0;
  std::wstring Caption;
  // The framework's item (nil for a bare window's menu or when it goes).
  TMenuItem* Item = nullptr;
  // 0 for an item without children.
  HMENU Submenu = nullptr;

private:
  TSkinMenu* bar_;
};

// Where the bar's items come from: the window's native menu (with the
// framework's items of the same commands), or, on Windows NT 4 and 95, the
// framework's main menu alone. Set at start-up from the system's version;
// tests may switch it.
enum class TMenuBarSource { WindowMenu, MainMenu };
void SetMenuBarSource(TMenuBarSource source);
TMenuBarSource GetMenuBarSource();

class TSkinMenu : public TComponent {
  KESTR_CLASS(TSkinMenu, TComponent)
public:
  // owner: the form skinner (frees it); form: the same form skinner.
  TSkinMenu(TComponent* owner, ISkinFrameHost* form, TSkinData* skinData);
  // Frees the items; a submenu of this bar that is still open is closed
  // and its tracking forgets the bar.
  ~TSkinMenu() override;

  ISkinFrameHost* Form() const { return form_; }
  // The form skinner is going (its destructor runs before the components
  // it owns are freed): the bar and its items no longer call it.
  void ForgetForm();
  TSkinData* SkinData() const { return skinData_; }
  // The form control's main menu as last read; nil for a bare window.
  TMainMenu* MainMenu() const { return mainMenu_; }
  // The window's native menu as last taken from it (the bar leaves it
  // off the window; the form skinner puts it back when it lets go).
  HMENU MenuHandle() const { return menuHandle_; }
  // The band of the last painting, window coordinates.
  const RECT& BarRect() const { return barRect_; }
  // The painted band without captions (the items repaint from it).
  TBitmap* Background() const { return background_.get(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuBtn* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }

  // Reads the bar from the window's menu and the form control's main menu
  // (a form control without a main menu: nothing happens), then takes the
  // native menu off the window and lays the items out.
  void ReadMenu();
  // After WM_MDISETMENU: like ReadMenu, but the main menu only names the
  // items without text (a maximised MDI child's system-menu item).
  void ReadMDIMenu();
  // The items' rectangles in the menu band of the window's frame.
  void LayoutItems();

  // The first item with a caption whose rectangle holds the point (window
  // coordinates); nil for none.
  TMenuBtn* ItemAt(POINT point) const;
  // The first shown and enabled item whose caption has key as its hot key.
  TMenuBtn* ItemByMnemonic(wchar_t key) const;
  // Opens an item as a press on it would: posts WM_NCLBUTTONDOWN (wParam 1)
  // at its top-left + (1, 1) in screen coordinates to the window.
  void PressItem(const TMenuBtn* item) const;

  // Posts the item's WM_COMMAND and, for an item with a submenu, shows the
  // submenu under it until it closes. 1 when the submenu was tracked.
  // Called while a submenu of this bar is open (a press the menu loop
  // passed on), it closes that one and the other item opens afterwards.
  int PopupItem(TMenuBtn* item);

  // Paints the bar into the menu band (window coordinates) on dc: the
  // skin's menu-bar element (or the Menubar colour), the captions, and the
  // MDI child buttons of a maximised MDI child.
  void Paint(HDC dc, const RECT& band);

  // CM_DIALOGCHAR of the form control: the saved framework procedure
  // first; then Alt with an item's hot key opens that item (result 1);
  // otherwise the key goes on to the MDI frame or the main form.
  void DialogChar(TMessage& msg);
  // SKIN_MENUBARITEM: opens the item under the point in lParam (window
  // coordinates); result 0.
  void MenuBarItemMessage(TMessage& msg);

  // A submenu of a bar is open now, and which item of which bar.
  static bool Tracking();
  static TSkinMenu* TrackedBar();
  static int OpenIndex();

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void ClearItems();
  void ReadFromMainMenu();
  void ReadFromWindowMenu(bool mdiSetMenu);
  void Watch(TMenuItem* item);
  int FirstOffset(int bandWidth) const;
  bool MenuRightToLeft() const;

  ISkinFrameHost* form_;
  TSkinData* skinData_;
  TMainMenu* mainMenu_ = nullptr;
  HMENU menuHandle_ = nullptr;
  RECT barRect_{};
  std::unique_ptr<TBitmap> background_;
  std::vector<std::unique_ptr<TMenuBtn>> items_;
  std::shared_ptr<bool> life_;
};

// Makes every item of the menu and of its submenus (depth first)
// owner-drawn, keeping each item's text and data.
void SetMenuOwnerDraw(HMENU menu);
