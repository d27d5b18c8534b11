// The control skinner base: one small object per skinned control that takes
// over the control's message stream, lets the control do its own work and
// then paints the control again from the skin's bitmaps; and the drawing
// and property helpers every skinner uses.
//
// A skinner attaches either to a framework control (its WindowProc gets a
// handler in front, SubclassControl) or to a bare window without a control
// (its window procedure gets one, SubclassWindow). Either way the handler
// can be taken out in any order (platform/SubclassChain.h). Its owner is the
// skinned control (or, for a child window, the control that contains it),
// so a skinner goes with its control; the form skinner that made it keeps
// it in its list and frees it when it lets go of the form.
//
// The message road (SkinWindowProc): SKIN_SWITCH switches the skinner on or
// off; while off, every message goes to the previous handler; while on,
// BeforeMessage decides whether the previous handler and AfterMessage run.
//
// Everything runs on the GUI thread.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "platform/Objects.h"
#include "skin/SkinData.h"
#include "skin/SkinMessages.h"

// <windowsx.h> names a macro after the attach slot below.
#ifdef SubclassWindow
#undef SubclassWindow
#endif

class TSkinControl;
class TControlProcHook;
class TWindowProcHook;

// What a control skinner needs of the form skinner that made it.
class ISkinFormHost {
public:
  // The skinner joins (once) or leaves the form skinner's list.
  virtual void AddSkinner(TSkinControl* skinner) = 0;
  virtual void RemoveSkinner(TSkinControl* skinner) = 0;
  // The skinned form's window: skinners send and post the engine's messages
  // to it (SKIN_TABCLOSE, SKIN_RESKINSCROLLBAR).
  virtual HWND FormHandle() const = 0;
  // The mouse moved over the skinner's window (bare windows only): the
  // form skinner tells it when the mouse has left, should the window not.
  virtual void ControlHovered(TSkinControl*) {}

protected:
  ~ISkinFormHost() = default;
};

// The control skinners of one form skinner, in the order they joined.
class TSkinnerList {
public:
  TSkinnerList() = default;
  TSkinnerList(const TSkinnerList&) = delete;
  TSkinnerList& operator=(const TSkinnerList&) = delete;
  // Detaches and frees every skinner still in the list.
  ~TSkinnerList();

  void Add(TSkinControl* skinner);
  void Remove(TSkinControl* skinner);
  bool Contains(const TSkinControl* skinner) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TSkinControl* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  // The skinner of a window or of a control; nil when none.
  TSkinControl* FindByWindow(HWND window) const;
  TSkinControl* FindByControl(const TControl* control) const;
  // Detaches (undoing what each skinner changed) and frees every skinner.
  void DetachAll();
  // Frees the skinners whose window was destroyed (attach state 6).
  void FreeDestroyed();

private:
  std::vector<TSkinControl*> items_;
};

// ---------------------------------------------------------------------------

class TSkinControl : public TComponent {
  KESTR_CLASS(TSkinControl, TComponent)
public:
  // Attach states.
  static constexpr int StateAttached = 1;
  static constexpr int StateDetached = 2;   // Detach ran
  static constexpr int StateDestroyed = 6;  // WM_NCDESTROY seen

  // Mouse state bits.
  static constexpr uint8_t MouseHot = 1;
  static constexpr uint8_t MousePressed = 2;

  explicit TSkinControl(TComponent* owner);
  // Takes the handler out of the control's or window's chain and leaves the
  // form skinner's list.
  ~TSkinControl() override;

  // -- Virtual slots
  // Attaches to the owner control (nothing when already attached, or when
  // the owner is not a control). With applyColor the control takes the
  // skin's ButtonFace colour while attached.
  virtual void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas);
  // Attaches to a bare window (nothing when already attached).
  virtual void SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas);
  // Undoes the visible changes (ParentBackground, the colour). Runs on
  // WM_NCDESTROY too.
  virtual void Unsubclass();
  // Runs before the previous handler; false: neither it nor AfterMessage runs.
  virtual bool BeforeMessage(TMessage& msg);
  virtual void AfterMessage(TMessage& msg);
  // Reads the window rectangle and calls DrawSkin (dc 0: the window's DC).
  // A failed paint never reaches the control.
  virtual void PaintWindow(HDC dc);
  // Draws the control into dc; rect is the window at (0, 0).
  virtual void DrawSkin(HDC dc, const RECT& rect);
  // With apply colour, the control takes the skin's ButtonFace again; redraws.
  virtual void ApplyColor();
  virtual bool CanSkin() { return true; }
  // Skinning was switched on or off (SKIN_SWITCH; Active() tells which):
  // windows of the skinner's own (overlays, arrows) follow. Nothing here.
  virtual void SwitchChanged() {}

  // -- The message road
  void SkinWindowProc(TMessage& msg);
  // The handler the control or window had before this skinner.
  void CallOldProc(TMessage& msg);
  // Invalidates the redraw target, or the window (and updates it now).
  void Redraw();
  // Undoes the visible changes (when still attached) and gives the control
  // or window its previous handler back; the skinner then sees no more
  // messages. The form skinner calls it before freeing a skinner.
  void Detach();
  // Gives back the previous handler only.
  void RestoreProc();

  // -- State
  HWND Handle() const { return handle_; }
  TControl* Control() const { return control_; }
  TSkinData* SkinData() const { return skinData_; }
  ISkinFormHost* Form() const { return form_; }
  // The form skinner is going and forgets its skinners without freeing them.
  void ForgetForm() { form_ = nullptr; }
  TCanvas* Canvas() const { return canvas_; }
  bool Active() const { return active_; }
  bool Attached() const { return attached_; }
  int AttachState() const { return attachState_; }
  bool UnicodeWindow() const { return unicode_; }
  bool IsHot() const { return (mouseState_ & MouseHot) != 0; }
  bool IsPressed() const { return (mouseState_ & MousePressed) != 0; }
  bool IsEnabled() const { return enabled_; }
  bool IsFocused() const { return focused_; }
  const std::wstring& Caption() const { return caption_; }
  const RECT& WindowRect() const { return windowRect_; }
  TControl* RedrawTarget() const { return redrawTarget_; }
  bool ClassFlag() const { return classFlag_; }

  // -- Property access by name: one skinner serves every control class that
  // publishes properties of these names. A missing property (or a nil
  // instance) reads as -1, empty or nil, and is never an error.
  // A published integer property; -1 when there is none.
  static int GetIntProp(const TObject* instance, std::wstring_view name);
  // Any published property as text (booleans "True"/"False", enumerations
  // by name, sets "a,b"); empty when there is none.
  static std::wstring GetPropText(const TObject* instance, std::wstring_view name);
  // A string property as wide text (narrow strings converted from code
  // page 936); empty for none or another kind.
  static std::wstring GetWideStrProp(const TObject* instance, std::wstring_view name);
  // An object property of the given class (or a descendant); nil otherwise.
  static TObject* GetObjProp(const TObject* instance, std::wstring_view name, const TClassInfo& cls);
  template <typename T>
  static T* GetObjProp(const TObject* instance, std::wstring_view name)
  {
    return static_cast<T*>(GetObjProp(instance, name, T::StaticClassInfo()));
  }
  // Sets an enumeration (or boolean) by name, an integer from decimal text,
  // a string as it is; other kinds, missing properties and text that does
  // not fit leave the property unchanged (false).
  static bool SetPropText(TObject* instance, std::wstring_view name, std::wstring_view text);
  // GetPropText lower-cased equals "true".
  static bool PropIsTrue(const TObject* instance, std::wstring_view name);

  // -- Drawing helpers that need no skinner
  // Frame `index` (from 1) of `frameCount` of the element, rebuilt at the
  // rectangle's size by its nine-part cut and copied (magenta transparent
  // when its Trans is 1). Nothing for a rectangle of negative size.
  static void DrawElementFrame(HDC dc, const RECT& rect, int frameCount, int index, const TDataSkinObject& element);
  // Frame i (from 1) of a strip of n frames, stretched to the rectangle,
  // magenta transparent.
  static void DrawStripFrame(HDC dc, const RECT& rect, TBitmap* strip, int frameCount, int index);
  static void DrawStripFrame(TCanvas* canvas, const RECT& rect, TBitmap* strip, int frameCount, int index);
  // Paints the parent's background behind control into dc (dc's origin at
  // the control's top-left): the parent erases and paints itself there.
  // Nothing without a parent; exceptions raised there are dropped.
  static void DrawParentBackground(TControl* control, HDC dc);
  // The first occurrence of what replaced by with.
  static std::wstring ReplaceFirst(std::wstring_view text, std::wstring_view what, std::wstring_view with);

protected:
  // -- Helpers of the skinners
  void DrawParentBackground(HDC dc) { DrawParentBackground(control_, dc); }
  // The parent's integer Color property, else defaultColor.
  TColor GetParentColor(TColor defaultColor) const;
  void SendMouseLeave();
  void FillColor(HDC dc, const RECT& rect, TColor color) const;
  void FillFace(HDC dc, const RECT& rect) const;
  void FillParentColor(HDC dc, const RECT& rect) const;
  LONG GetWindowLongAW(int index) const;
  // Text flags plus DT_RTLREADING when the control (or the redraw target)
  // reads right to left.
  UINT BiDiFlags(UINT flags) const;
  // The control's Caption property (its text without one), or the window's.
  std::wstring ControlCaption() const;
  // The control's dynamic MouseDown with the left button and the message's
  // keys and point (the cursor's for a control beyond 32768 pixels).
  void ForwardMouseDown(const TMessage& msg);
  // A focus rectangle around text as DrawButtonText would place it, grown
  // by 2 and 1 and clipped to rect.
  void DrawTextFocusRect(TCanvas* canvas, const RECT& rect, UINT flags, std::wstring_view text);
  // Centred (flags exactly DT_CENTER) or full-width button text; "||"
  // breaks the line; the focus rectangle when focused.
  void DrawButtonText(TCanvas* canvas, const RECT& rect, UINT flags, std::wstring_view text);
  // Plain caption text placed as DrawButtonText places it, without "||",
  // word breaks or focus; clBtnShadow when disabled.
  void DrawCaptionText(TCanvas* canvas, const RECT& rect, UINT flags, std::wstring_view text);
  // An image of the list and the text side by side (alignment 0 left,
  // 1 centre, 2 right).
  void DrawImageAndText(TCanvas* canvas, const RECT& rect, int alignment, std::wstring_view text, int imageIndex,
                        TImageList* images);
  // The same with a system image list (a control's own, asked by message).
  void DrawImageAndText(TCanvas* canvas, const RECT& rect, int alignment, std::wstring_view text, int imageIndex,
                        HIMAGELIST images);
  // The WM_PAINT handler of the button family: DrawSkin on the message's
  // device context, or between BeginPaint and EndPaint.
  void PaintHandler(TMessage& msg);
  // The life token: false once the skinner is freed. Code that calls out
  // (the previous handler, the control's events) keeps a copy and checks it
  // before touching the skinner again.
  std::shared_ptr<const bool> LifeToken() const { return life_; }
  void Notification(TComponent* component, TOperation operation) override;

  uint8_t mouseState_ = 0;
  TCanvas* canvas_ = nullptr;
  bool enabled_ = false;
  bool focused_ = false;
  std::wstring caption_;
  bool active_ = true;
  bool unicode_ = false;
  TSkinData* skinData_ = nullptr;
  HWND handle_ = nullptr;
  TControl* control_ = nullptr;
  RECT windowRect_{};
  TControl* redrawTarget_ = nullptr;
  bool applyColor_ = false;
  TColor savedColor_ = 0;
  bool savedParentColor_ = false;
  bool colorSaved_ = false;
  bool attached_ = false;
  int attachState_ = 0;
  ISkinFormHost* form_ = nullptr;
  bool classFlag_ = false;
  bool parentBackgroundSaved_ = false;
  // The handler in place before this skinner: the control's WindowProc,
  // or the window's procedure.
  TWndMethod oldWindowProc_;
  WNDPROC oldProc_ = nullptr;
  TControlProcHook* controlHook_ = nullptr;
  TWindowProcHook* windowHook_ = nullptr;

  // Puts SkinWindowProc in front of the control's WindowProc.
  void HookControl(TControl* control);
  // Puts it in front of the window's procedure.
  void HookWindow(HWND window);
  // Watches a control that is not the owner, to forget it when it goes.
  void WatchControl(TControl* control);
  // The skin to draw from; a skinner whose skin goes away switches off.
  void UseSkinData(TSkinData* skinData);

private:
  void SaveParentBackground();
  void RestoreParentBackground();
  bool ControlUsable() const;
  std::shared_ptr<bool> life_;
};

// ---------------------------------------------------------------------------
// Window helpers

// A top-level window: its parent is the desktop, or it has WS_POPUP.
bool IsTopLevelWindow(HWND window);
// target takes source's size and pixel format and its picture at (0, 0).
void CopyBitmap(TBitmap* target, TBitmap* source);
// The window's text.
std::wstring GetWindowCaption(HWND window);
// The window's class name.
std::wstring GetWindowClassName(HWND window);
// The signed point coordinates a mouse message carries in lParam.
inline int LParamX(LPARAM lParam)
{
  return static_cast<short>(LOWORD(lParam));
}
inline int LParamY(LPARAM lParam)
{
  return static_cast<short>(HIWORD(lParam));
}
