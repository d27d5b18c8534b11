// The popup-menu skinner.
#include "skin/SkinMenu.h"

#include "platform/SubclassChain.h"
#include "skin/SkinDraw.h"
#include "skin/SkinMessages.h"

namespace {

// The last menu painted with menuSource_ 0; set in PaintFrame and PrintSkinned, and cleared by the
// destructor when it points at the object being destroyed.
TSkinPopMenu* g_current = nullptr;

// Not in the SDK headers: the device context takes the window class's style.
constexpr DWORD DCX_USESTYLE_ = 0x00010000;

struct TVersion {
  bool nt;
  int major;
  int minor;
};

TVersion SystemVersion()
{
  const DWORD v = GetVersion();
  // A clear high bit means the NT family; the low word's low byte is the major version and its
  // high byte the minor.
  return TVersion{(v & 0x80000000u) == 0, static_cast<int>(LOBYTE(LOWORD(v))), static_cast<int>(HIBYTE(LOWORD(v)))};
}

bool SkinningOn()
{
  ISkinManager* manager = CurrentSkinManager();
  return manager && manager->Skinning();
}

}  // namespace

// Forgets the skin when it goes.
class TSkinPopMenu::TSkinWatch : public TComponent {
public:
  TSkinWatch() : TComponent(nullptr) {}
  ~TSkinWatch() override { Use(nullptr); }
  void Use(TSkinData* skinData)
  {
    if (skinData_) RemoveFreeNotification(skinData_);
    skinData_ = skinData;
    if (skinData_) skinData_->FreeNotification(this);
  }
  TSkinData* SkinData() const { return skinData_; }

protected:
  void Notification(TComponent* component, TOperation operation) override
  {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == skinData_) skinData_ = nullptr;
  }

private:
  TSkinData* skinData_ = nullptr;
};

// One 24-bit work bitmap is reused for every background render of this menu.
TSkinPopMenu::TSkinPopMenu() : skin_(std::make_unique<TSkinWatch>()), work_(std::make_unique<TBitmap>())
{
  work_->SetPixelFormat(pf24bit);
}

TSkinPopMenu::~TSkinPopMenu()
{
  // The hook calls WndProc on this object, so it is removed before the object goes.
  Unsubclass();
  if (g_current == this) g_current = nullptr;
}

TSkinPopMenu* TSkinPopMenu::Current()
{
  return g_current;
}

void TSkinPopMenu::SetCurrent(TSkinPopMenu* menu)
{
  g_current = menu;
}

TSkinData* TSkinPopMenu::SkinData() const
{
  return skin_->SkinData();
}

void TSkinPopMenu::Subclass(HWND window, TSkinData* skinData, int menuSource)
{
  // Any earlier window's hook is removed first, so one object never hooks two windows.
  Unsubclass();
  handle_ = window;
  skin_->Use(skinData);
  menuSource_ = menuSource;
  Menu = nullptr;
  hook_ = TWindowProcHook::Install(window, TWndMethod(this, &TSkinPopMenu::WndProc));
}

void TSkinPopMenu::Unsubclass()
{
  if (!hook_) return;
  TWindowProcHook* hook = hook_;
  // hook_ is cleared before Remove, so a second Unsubclass or a re-entrant call finds no hook.
  hook_ = nullptr;
  hook->Remove();
  work_->SetSize(0, 0);
}

void TSkinPopMenu::CallOldProc(TMessage& msg)
{
  // With no hook the message is dropped and its Result left as it was.
  if (hook_) hook_->CallPrevious(msg);
}

bool TSkinPopMenu::CanPaint() const
{
  TSkinData* sd = SkinData();
  if (!sd || !sd->MenuDrawing) return false;
  TDataSkinObject* background = sd->MenuBackground();
  return background && background->Present();
}

void TSkinPopMenu::RenderBackground(int width, int height)
{
  TDataSkinObject* background = SkinData()->MenuBackground();
  RenderSkinElement(*work_, width, height, background->Bitmap(), false, background->Tile == 1, 1, 1,
                    ElementMargins(*background));
}

void TSkinPopMenu::WndProc(TMessage& msg)
{
  // Answered before any other check, whether skinning is on or not.
  if (msg.Msg == SKIN_QUERY) {
    msg.Result = 1;
    return;
  }
  if (msg.Msg == WM_DESTROY) {
    // The subclassing ends with the window, skinned or not.
    const WNDPROC previous = hook_ ? hook_->Previous() : nullptr;
    const bool unicode = hook_ && hook_->Unicode();
    Unsubclass();
    if (previous)
      msg.Result = unicode ? CallWindowProcW(previous, handle_, msg.Msg, msg.WParam, msg.LParam)
                           : CallWindowProcA(previous, handle_, msg.Msg, msg.WParam, msg.LParam);
    return;
  }
  if (!SkinningOn()) {
    CallOldProc(msg);
    return;
  }
  handled_ = false;
  switch (msg.Msg) {
    case WM_ERASEBKGND:
      // On the non-NT family the erase is reported done without drawing anything.
      if (SystemVersion().nt)
        EraseBackground(msg);
      else
        msg.Result = 1;
      break;
    case WM_NCPAINT:
      PaintFrame(msg);
      break;
    case WM_PRINT:
      PrintSkinned(msg);
      break;
    case WM_PAINT:
      // The original procedure paints the items first, then the skin border is drawn over them.
      CallOldProc(msg);
      PaintOverClientEdge();
      break;
    default:
      CallOldProc(msg);
  }
}

void TSkinPopMenu::EraseBackground(TMessage& msg)
{
  TSkinData* sd = SkinData();
  // With xoMenuBG set nothing is erased; either way the message reports the background handled.
  if (!sd || !sd->Options().Contains(xoMenuBG)) CallOldProc(msg);
  msg.Result = 1;
}

void TSkinPopMenu::PaintFrame(TMessage& msg)
{
  if (!CanPaint()) {
    CallOldProc(msg);
    return;
  }
  RECT wr{};
  if (!GetWindowRect(handle_, &wr)) {
    CallOldProc(msg);
    return;
  }
  const int w = wr.right - wr.left;
  const int h = wr.bottom - wr.top;
  const TVersion v = SystemVersion();
  // The update region (1: the whole window) limits older systems' drawing.
  const auto region = reinterpret_cast<HRGN>(msg.WParam);
  // Versions above 5.1, or a WParam of 0 or 1, draw through the whole window DC; older systems
  // with a real region clip to that region.
  HDC dc = (v.major > 5 || (v.major == 5 && v.minor > 1)) || msg.WParam <= 1
               ? GetWindowDC(handle_)
               : GetDCEx(handle_, region, DCX_WINDOW | DCX_INTERSECTRGN | DCX_USESTYLE_);
  // Without a DC the message is neither drawn nor passed on.
  if (!dc) return;
  RenderBackground(w, h);
  if (menuSource_ == 0) SetCurrent(this);
  BitBlt(dc, 0, 0, w, h, work_->Canvas()->Handle(), 0, 0, SRCCOPY);
  ReleaseDC(handle_, dc);
  // 0 marks the frame as drawn; the original non-client painting is skipped.
  msg.Result = 0;
}

void TSkinPopMenu::PaintOverClientEdge()
{
  if (!CanPaint()) return;
  RECT wr{}, cr{};
  if (!GetWindowRect(handle_, &wr) || !GetClientRect(handle_, &cr)) return;
  const int w = wr.right - wr.left;
  const int h = wr.bottom - wr.top;
  // Only when the client area covers the whole window. The window DC is then clipped to a 3-pixel
  // border; at 100x50 the area excluded is (3,3)-(97,47).
  if (cr.right - cr.left < w || cr.bottom - cr.top < h) return;  // a frame of its own
  HDC dc = GetWindowDC(handle_);
  if (!dc) return;
  RenderBackground(w, h);
  ExcludeClipRect(dc, 3, 3, w - 3, h - 3);
  BitBlt(dc, 0, 0, w, h, work_->Canvas()->Handle(), 0, 0, SRCCOPY);
  ReleaseDC(handle_, dc);
}

void TSkinPopMenu::PrintSkinned(TMessage& msg)
{
  if (!CanPaint()) {
    CallOldProc(msg);
    return;
  }
  if (menuSource_ == 0) SetCurrent(this);
  RECT wr{};
  if (!GetWindowRect(handle_, &wr)) {
    CallOldProc(msg);
    return;
  }
  const int w = wr.right - wr.left;
  const int h = wr.bottom - wr.top;
  // For WM_PRINT, WParam is the target device context.
  const auto dc = reinterpret_cast<HDC>(msg.WParam);
  RenderBackground(w, h);
  BitBlt(dc, 0, 0, w, h, work_->Canvas()->Handle(), 0, 0, SRCCOPY);
  // The items print inside the skin's frame; the device context keeps the
  // clipping it came with.
  HRGN inner = CreateRectRgn(3, 3, w - 3, h - 3);
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 only when the DC has a clip region; otherwise it is restored to none
  // below.
  const bool hadClip = GetClipRgn(dc, saved) == 1;
  // Transparent mode keeps the items' text backgrounds off the skin.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // RGN_AND keeps the items inside both the existing clip and the 3-pixel frame.
  ExtSelectClipRgn(dc, inner, RGN_AND);
  CallOldProc(msg);
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  DeleteObject(saved);
  DeleteObject(inner);
  SetBkMode(dc, oldMode);
}
