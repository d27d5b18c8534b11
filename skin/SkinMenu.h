// The popup-menu skinner: paints a system popup-menu window (class
// "#32768") from the skin. The window's frame and background come from the
// skin's MenuBackground element; the items are still drawn by the menu
// (owner-drawn by the form skinner, which takes each item's background from
// the work bitmap of the popup skinner that painted last).
//
// The skin manager makes one TSkinPopMenu for each new popup-menu window,
// attaches it (Subclass) and frees it when the window goes; the subclassing
// ends with the window (WM_DESTROY) or with the object, whichever is first.
//
// GUI thread only.
#pragma once

#include "platform/Win.h"

#include <memory>

#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/Objects.h"
#include "skin/SkinData.h"

class TWindowProcHook;

class TSkinPopMenu : public TObject {
  KESTR_CLASS(TSkinPopMenu, TObject)
public:
  TSkinPopMenu();
  // Unsubclasses first.
  ~TSkinPopMenu() override;

  // Takes over the window's procedure. menuSource: what opened the menu
  // (0 a popup menu, 1 the menu bar, 2 the system menu); with 0 the object
  // becomes the current popup menu whenever it paints.
  void Subclass(HWND window, TSkinData* skinData, int menuSource);
  // Gives the window its procedure back and empties the work bitmap.
  void Unsubclass();
  // The window's previous procedure; its answer goes into msg.Result.
  void CallOldProc(TMessage& msg);
  void WndProc(TMessage& msg);

  HWND Handle() const { return handle_; }
  TSkinData* SkinData() const;
  int MenuSource() const { return menuSource_; }
  bool Attached() const { return hook_ != nullptr; }
  // The skinned background as last painted, the size of the window.
  TBitmap* WorkBitmap() const { return work_.get(); }

  // Kept here for the form skinner's item drawing: the menu whose items
  // this window shows (handed over with the first item drawn).
  HMENU Menu = nullptr;

  // The popup menu that painted last (menu source 0); nil for none. It is
  // forgotten when freed.
  static TSkinPopMenu* Current();
  static void SetCurrent(TSkinPopMenu* menu);

protected:
  // WM_ERASEBKGND: the system erases unless the skin keeps its menu
  // background under the items (xoMenuBG); the answer is 1 either way.
  void EraseBackground(TMessage& msg);
  // WM_NCPAINT: the skinned background over the whole window.
  void PaintFrame(TMessage& msg);
  // WM_PRINT: the skinned background, then the items inside a 3-pixel
  // skin frame.
  void PrintSkinned(TMessage& msg);
  // After WM_PAINT of a menu window whose client area is the whole window
  // (Wine's), where no WM_NCPAINT frame survives: the skin's 3-pixel frame
  // over the edge of the client area.
  void PaintOverClientEdge();

private:
  class TSkinWatch;
  // The skin has a menu background and menu drawing is on.
  bool CanPaint() const;
  // The work bitmap := the menu background at the window's size.
  void RenderBackground(int width, int height);

  TWindowProcHook* hook_ = nullptr;
  bool handled_ = false;
  HWND handle_ = nullptr;
  std::unique_ptr<TSkinWatch> skin_;
  std::unique_ptr<TBitmap> work_;
  int menuSource_ = 0;
};
