/*
 * Skins tab controls and three related kinds of tabbed control by drawing them itself when they
 * paint. TSkinTab reads the tab position from the window style, then prepares flipped or rotated
 * copies of the skin's tab and pane images and attaches an up-down skinner to any scroller. On
 * paint it composes the tab strip in a work bitmap through TStripMap, records the close-button
 * rectangles that later left clicks are tested against, and draws the pane. TSkinTab31 lays out
 * tabs from published properties, and TSkinTabBtn draws its tabs as button frames. TSkinAdvPage
 * only fills two picture properties and skins the scroller; the registrations at the end let
 * skinners be created by class name.
 */
#include "skin/SkinTab.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/PageControl.h"
#include "platform/Strings.h"
#include "platform/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"
#include "skin/SkinUpDown.h"

using namespace skinpaint;

namespace {

// Image is -1 when the tab has none or when reading it fails.
struct TTabItem {
  std::wstring text;
  int image = -1;
};

// Text (at most 80 characters) and image of tab index.
TTabItem ReadTab(HWND window, int index, bool unicode)
{
  // If TCM_GETITEM fails, the caller gets an empty text and image -1.
  TTabItem item;
  if (unicode) {
    // The buffer has one slot more than cchTextMax and starts zeroed, so a full 80-character text
    // still ends in a terminator.
    wchar_t buffer[81] = {};
    TCITEMW tc{};
    tc.mask = TCIF_TEXT | TCIF_IMAGE;
    tc.pszText = buffer;
    tc.cchTextMax = 80;
    if (SendMessageW(window, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tc))) {
      item.text = buffer;
      item.image = tc.iImage;
    }
  } else {
    // Windows that are not Unicode are asked through the ANSI message, and the text is widened
    // afterwards.
    char buffer[81] = {};
    TCITEMA tc{};
    tc.mask = TCIF_TEXT | TCIF_IMAGE;
    tc.pszText = buffer;
    tc.cchTextMax = 80;
    if (SendMessageA(window, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tc))) {
      item.text = StringToWide(buffer);
      item.image = tc.iImage;
    }
  }
  return item;
}

// The display area of a tab control grown by 4: the pane with its border.
RECT PaneOf(HWND window)
{
  RECT pane{};
  GetClientRect(window, &pane);
  // With FALSE, TCM_ADJUSTRECT shrinks the client rectangle to the display area. For example, a
  // client of (0,0,200,100) might become (4,26,196,96), and growing it by 4 gives (0,22,200,100).
  SendMessageW(window, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pane));
  InflateRect(&pane, 4, 4);
  return pane;
}

// Rearranges the element margins to match an image that was flipped (bottom) or turned a quarter
// (left, right); top tabs keep them as they are.
TSkinMargins Swapped(TSkinMargins m, int position)
{
  switch (position) {
    case TSkinTab::TabsBottom:
      return TSkinMargins{m.left, m.bottom, m.right, m.top};
    case TSkinTab::TabsLeft:  // turned counter-clockwise
      return TSkinMargins{m.top, m.right, m.bottom, m.left};
    case TSkinTab::TabsRight:  // turned clockwise
      return TSkinMargins{m.bottom, m.left, m.top, m.right};
    default:
      return m;
  }
}

// Where the tab strip's rectangles go in the work bitmap, and back. Left
// and right tabs are drawn as top tabs (the work bitmap is the strip turned
// a quarter) and turned at the end; every tab stands one pixel toward the
// pane.
struct TStripMap {
  // One of TSkinTab's TabsTop..TabsRight.
  int position;
  RECT strip;  // client coordinates
  // Size of the work bitmap; for left and right tabs, this is the strip's height and width
  // swapped.
  int workWidth;
  int workHeight;

  // Makes the rectangle relative to the strip and then turns it. For a left strip with workWidth
  // 200, a tab (2,10,28,70) becomes (130,3,190,29): y turns into x counted from the far end, and x
  // turns into y, shifted 1 toward the pane.
  RECT ToWork(const RECT& r) const
  {
    const int l = r.left - strip.left, t = r.top - strip.top, rr = r.right - strip.left, b = r.bottom - strip.top;
    switch (position) {
      case TSkinTab::TabsBottom:
        return RECT{l, t - 1, rr, b - 1};
      case TSkinTab::TabsLeft:
        return RECT{workWidth - b, l + 1, workWidth - t, rr + 1};
      case TSkinTab::TabsRight:
        return RECT{t, workHeight - rr + 1, b, workHeight - l + 1};
      default:
        return RECT{l, t + 1, rr, b + 1};
    }
  }

  // Exact inverse of ToWork, including the one-pixel shift, followed by moving back to client
  // coordinates. Close-button hit rectangles depend on this inverse.
  RECT FromWork(const RECT& w) const
  {
    RECT r;
    switch (position) {
      case TSkinTab::TabsBottom:
        r = RECT{w.left, w.top + 1, w.right, w.bottom + 1};
        break;
      case TSkinTab::TabsLeft:
        r = RECT{w.top - 1, workWidth - w.right, w.bottom - 1, workWidth - w.left};
        break;
      case TSkinTab::TabsRight:
        r = RECT{workHeight - w.bottom + 1, w.left, workHeight - w.top + 1, w.right};
        break;
      default:
        r = RECT{w.left, w.top - 1, w.right, w.bottom - 1};
        break;
    }
    OffsetRect(&r, strip.left, strip.top);
    return r;
  }
};

// A boxed cross: a square outline with both diagonals, in the pen.
void DrawCloseBox(TCanvas* canvas, const RECT& r)
{
  // LineTo leaves out its end pixel, so the right column and bottom row are drawn only by the
  // later strokes; the caller therefore grows the hit rectangle by one.
  HDC dc = canvas->Handle();
  MoveToEx(dc, r.left, r.top, nullptr);
  LineTo(dc, r.right, r.top);
  LineTo(dc, r.right, r.bottom);
  LineTo(dc, r.left, r.bottom);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right, r.bottom);
  MoveToEx(dc, r.right, r.top, nullptr);
  LineTo(dc, r.left, r.bottom);
}

// Returns nullptr when the control is not windowed, has no children, or its first child is not
// windowed.
TWinControl* FirstChildOf(TControl* control)
{
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w || w->ControlCount() == 0) return nullptr;
  return dynamic_cast<TWinControl*>(w->Controls(0));
}

TSkinUpDown* SkinUpDownChild(TSkinControl* owner, HWND parent, TSkinData* skinData, ISkinFormHost* form,
                             TCanvas* canvas)
{
  // Only the first up-down child window is taken; the new skinner is created with owner as its
  // owner.
  HWND child = parent ? FindWindowExW(parent, nullptr, UPDOWN_CLASSW, nullptr) : nullptr;
  if (!child) return nullptr;
  auto* upDown = new TSkinUpDown(owner);
  upDown->SubclassWindow(child, skinData, form, canvas);
  return upDown;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSkinTab

TSkinTab::TSkinTab(TComponent* owner)
    : TSkinControl(owner),
      tabImage_(std::make_unique<TBitmap>()),
      paneImage_(std::make_unique<TBitmap>()),
      work_(std::make_unique<TBitmap>())
{
}

TSkinTab::~TSkinTab()
{
  RestoreProc();
}

// Clears the pointer once the up-down skinner is removed, so later paints and ScrollerSkinner
// never use a destroyed object.
void TSkinTab::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == upDown_) upDown_ = nullptr;
}

void TSkinTab::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // AttachCommon runs only on the change from detached to attached, so calling subclass again does
  // not repeat it.
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (!was && attached_) AttachCommon();
}

void TSkinTab::SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas)
{
  const bool was = attached_;
  TSkinControl::SubclassWindow(window, skinData, form, canvas);
  if (!was && attached_) AttachCommon();
}

void TSkinTab::AttachCommon()
{
  enabled_ = handle_ && (GetWindowLongAW(GWL_STYLE) & WS_DISABLED) == 0;
  // A page control may switch the close buttons off through a published
  // boolean of its own.
  closeButtons_ = control_ && control_->Tag() == CloseButtonTag && dynamic_cast<TPageControl*>(control_) &&
                  !PropIsTrue(control_, L"HideCloseButtons");
  // PrepareImages also sets tabPosition_, which DrawSkin relies on. unicode_ decides how ReadTab
  // asks for tab texts.
  PrepareImages();
  SkinScroller();
  active_ = true;
  if (handle_) unicode_ = IsWindowUnicode(handle_) != FALSE;
}

void TSkinTab::ApplyColor()
{
  TSkinControl::ApplyColor();
  PrepareImages();
}

void TSkinTab::PrepareImages()
{
  const LONG style = handle_ ? GetWindowLongAW(GWL_STYLE) : 0;
  // TCS_VERTICAL combined with TCS_BOTTOM gives right tabs; TCS_VERTICAL alone gives left tabs.
  if (style & TCS_BOTTOM)
    tabPosition_ = (style & TCS_VERTICAL) ? TabsRight : TabsBottom;
  else
    tabPosition_ = (style & TCS_VERTICAL) ? TabsLeft : TabsTop;
  // Both images are cleared first, so a skin without a Tabs element leaves them empty, and
  // DrawSkin then skips the strip and the pane.
  tabImage_->Assign(nullptr);
  paneImage_->Assign(nullptr);
  TDataSkinBorder* tabs = skinData_ ? skinData_->Tabs() : nullptr;
  if (!tabs || !tabs->Present()) return;
  CopyBitmap(tabImage_.get(), tabs->Bitmap());
  tabImage_->SetPixelFormat(pf24bit);
  TDataSkinObject* pane = skinData_->TabPane();
  // Style 0 takes the pane from the Tabs element's second bitmap, and Style 1 takes it from the
  // TabPane element; with any other style the pane image stays empty.
  if (tabs->Style == 0 && !tabs->Bitmap2()->Empty())
    CopyBitmap(paneImage_.get(), tabs->Bitmap2());
  else if (tabs->Style == 1 && pane && pane->Present())
    CopyBitmap(paneImage_.get(), pane->Bitmap());
  if (!paneImage_->Empty()) paneImage_->SetPixelFormat(pf24bit);
  // The tab image is only flipped, never rotated, because left and right tabs are drawn as top
  // tabs in a turned work bitmap. The pane, drawn in place, is turned to match.
  switch (tabPosition_) {
    case TabsBottom:
      FlipBitmap(tabImage_.get());
      if (!paneImage_->Empty()) FlipBitmap(paneImage_.get());
      break;
    case TabsLeft:
      if (!paneImage_->Empty()) RotateBitmapLeft(paneImage_.get());
      break;
    case TabsRight:
      if (!paneImage_->Empty()) RotateBitmapRight(paneImage_.get());
      break;
  }
}

void TSkinTab::SkinScroller()
{
  // Runs at attach time and again on each paint, so a scroller that appears later still gets a
  // skinner, but only one is ever made.
  if (upDown_ || !handle_) return;
  upDown_ = SkinUpDownChild(this, handle_, skinData_, form_, canvas_);
}

HWND TSkinTab::ShownScroller() const
{
  // The up-down window may already be destroyed while its skinner still exists.
  if (!upDown_ || !upDown_->Handle() || !IsWindow(upDown_->Handle())) return nullptr;
  return (GetWindowLongW(upDown_->Handle(), GWL_STYLE) & WS_VISIBLE) ? upDown_->Handle() : nullptr;
}

bool TSkinTab::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      PaintHandler(msg);
      return false;
    case WM_LBUTTONDOWN:
      // A click on a close button is consumed; any other click goes to the base handler.
      if (closeButtons_ && HitCloseButton(msg)) return false;
      break;
  }
  return TSkinControl::BeforeMessage(msg);
}

bool TSkinTab::HitCloseButton(TMessage& msg)
{
  // Client coordinates, the same space closeRects_ is stored in.
  const POINT p{LParamX(msg.LParam), LParamY(msg.LParam)};
  for (size_t i = 0; i < closeRects_.size(); ++i) {
    if (!PtInRect(&closeRects_[i], p)) continue;
    msg.Result = 0;
    const int index = static_cast<int>(i);
    LRESULT keep = 0;
    // The form's handler may destroy this skinner. The life token is read after the send so that
    // no member is touched in that case.
    const auto life = LifeToken();
    if (form_ && form_->FormHandle())
      keep = SendMessageW(form_->FormHandle(), SKIN_TABCLOSE, reinterpret_cast<WPARAM>(handle_), index);
    if (!*life || keep != 0) return true;
    if (auto* pages = dynamic_cast<TPageControl*>(control_)) {
      for (int k = 0; k < pages->PageCount(); ++k) {
        TTabSheet* page = pages->Pages(k);
        // closeRects_ is indexed by tab, so the sheet is found by its TabIndex rather than by its
        // position k.
        if (page->TabIndex() == index) {
          page->Free();
          break;
        }
      }
    }
    return true;
  }
  return false;
}

void TSkinTab::DrawSkin(HDC dc, const RECT& rect)
{
  if (!handle_ || !skinData_) return;
  SkinScroller();
  RECT client;
  GetClientRect(handle_, &client);
  // Falls back to the paint rectangle when the client area is empty.
  if (IsRectEmpty(&client)) client = rect;
  RECT pane = PaneOf(handle_);
  // The pane edge on the strip side moves one pixel away from the tabs, matching the one-pixel
  // shift ToWork gives the tabs. The strip is cut at this edge, so it includes that row.
  switch (tabPosition_) {
    case TabsTop:
      pane.top += 1;
      break;
    case TabsBottom:
      pane.bottom -= 1;
      break;
    case TabsLeft:
      pane.left += 1;
      break;
    case TabsRight:
      pane.right -= 1;
      break;
  }
  paneRect_ = pane;
  const int count = static_cast<int>(SendMessageW(handle_, TCM_GETITEMCOUNT, 0, 0));
  // The tab with the focus is drawn with the selected frame.
  const int selected = static_cast<int>(SendMessageW(handle_, TCM_GETCURFOCUS, 0, 0));
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(handle_, TCM_GETIMAGELIST, 0, 0));
  // One empty rectangle per tab, so tabs skipped below or drawn without close buttons can never be
  // hit; a negative count gives none.
  closeRects_.assign(static_cast<size_t>(std::max(count, 0)), RECT{});

  TDataSkinBorder* tabs = skinData_->Tabs();
  if (tabs && tabs->Present() && !tabImage_->Empty()) {
    // The strip starts as the whole client area and is cut at the pane edge. For example, with
    // client (0,0,200,100) and pane top 23, top tabs get the strip (0,0,200,23) and a 200x23 work
    // bitmap.
    TStripMap map{tabPosition_, client, 0, 0};
    switch (tabPosition_) {
      case TabsTop:
        map.strip.bottom = std::max(client.top, pane.top);
        break;
      case TabsBottom:
        map.strip.top = std::min(client.bottom, pane.bottom);
        break;
      case TabsLeft:
        map.strip.right = std::max(client.left, pane.left);
        break;
      case TabsRight:
        map.strip.left = std::min(client.right, pane.right);
        break;
    }
    const bool turned = tabPosition_ == TabsLeft || tabPosition_ == TabsRight;
    map.workWidth = turned ? Height(map.strip) : Width(map.strip);
    map.workHeight = turned ? Width(map.strip) : Height(map.strip);
    if (map.workWidth > 0 && map.workHeight > 0) {
      work_->SetPixelFormat(pf24bit);
      work_->SetSize(map.workWidth, map.workHeight);
      TCanvas* canvas = work_->Canvas();
      FillParentColor(canvas->Handle(), RECT{0, 0, map.workWidth, map.workHeight});
      canvas->Font()->SetHandle(WindowFont(handle_));
      // Only bottom tabs take swapped margins, since left and right tabs are drawn as top tabs
      // before the turn.
      const TSkinMargins margins = Swapped(ElementMargins(*tabs), tabPosition_ == TabsBottom ? TabsBottom : TabsTop);
      for (int i = 0; i < count; ++i) {
        const TTabItem item = ReadTab(handle_, i, unicode_);
        RECT r;
        if (!SendMessageW(handle_, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) continue;
        const RECT w = map.ToWork(r);
        const int frame = i == selected ? 2 : 1;
        DrawSkinElement(canvas->Handle(), w, tabImage_.get(), false, tabs->Tile == 1, tabs->Trans == 1,
                        std::max(tabs->Frame, 1), frame, margins);
        if (closeButtons_) {
          // A 6x6 box near the tab's top-right corner in work coordinates; for left and right
          // tabs, it turns with the bitmap.
          const RECT box{w.right - 8, w.top + 2, w.right - 2, w.top + 8};
          DrawCloseBox(canvas, box);
          // Grown by one so the box's right and bottom lines fall inside the hit rectangle.
          RECT hit = map.FromWork(RECT{box.left, box.top, box.right + 1, box.bottom + 1});
          closeRects_[static_cast<size_t>(i)] = hit;
        }
        canvas->Font()->SetColor(frame == 2 ? tabs->MouseOverColour2 : tabs->NormalColour2);
        DrawImageAndText(canvas, w, 1, item.text, item.image, images);
      }
      // Rotation follows the drawing, so texts written horizontally end up running along the
      // vertical tabs.
      if (tabPosition_ == TabsLeft) RotateBitmapLeft(work_.get());
      if (tabPosition_ == TabsRight) RotateBitmapRight(work_.get());
      // The scroller's area is clipped out so the blit does not paint over it, and the saved state
      // removes that clip again.
      const int saved = SaveDC(dc);
      if (HWND scroller = ShownScroller()) {
        RECT s;
        GetWindowRect(scroller, &s);
        // The scroller's screen rectangle is mapped into this window's client coordinates.
        MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&s), 2);
        ExcludeClipRect(dc, s.left, s.top, s.right, s.bottom);
      }
      BitBlt(dc, map.strip.left, map.strip.top, Width(map.strip), Height(map.strip), work_->Canvas()->Handle(), 0, 0,
             SRCCOPY);
      RestoreDC(dc, saved);
    }
  }

  // The pane is drawn straight onto dc with margins (4,5,4,4) unless Style is not 0 and a TabPane
  // element exists. Since the pane image was turned, it takes margins swapped for the actual
  // position.
  if (!paneImage_->Empty() && tabs) {
    TSkinMargins margins{4, 5, 4, 4};
    if (tabs->Style != 0) {
      if (TDataSkinObject* p = skinData_->TabPane()) margins = ElementMargins(*p);
    }
    TDataSkinObject* p = skinData_->TabPane();
    DrawSkinElement(dc, pane, paneImage_.get(), false, p && p->Tile == 1, false, 1, 1,
                    Swapped(margins, tabPosition_));
  }
  // Children are painted last so the pane does not cover them.
  if (tabControlMode_ && control_) PaintChildControls(control_, dc);
}

// ---------------------------------------------------------------------------
// TSkinTab31

TSkinTab31::TSkinTab31(TComponent* owner)
    : TSkinControl(owner), tabImage_(std::make_unique<TBitmap>()), work_(std::make_unique<TBitmap>())
{
}

TSkinTab31::~TSkinTab31()
{
  RestoreProc();
}

void TSkinTab31::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == upDown_) upDown_ = nullptr;
  if (component == scroller_) scroller_ = nullptr;
}

void TSkinTab31::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // Attaches once, to the owner's window; the form's own control is not used.
  if (attached_) return;
  auto* control = dynamic_cast<TWinControl*>(Owner());
  if (!control) return;
  TSkinControl::SubclassWindow(control->Handle(), skinData, form, canvas);
  // control_ is set after the base SubclassWindow, since DrawSkin reads its published properties.
  control_ = control;
  applyColor_ = applyColor;
  PrepareImage();
  if (TWinControl* first = FirstChildOf(control);
      first && LowerCase(first->ClassName()).find(L"scroller") != std::wstring::npos) {
    scroller_ = first;
    WatchControl(first);
    upDown_ = new TSkinUpDown(this);
    upDown_->SetHorizontal(true);
    upDown_->SubclassWindow(first->Handle(), skinData_, form_, canvas_);
  }
}

void TSkinTab31::ApplyColor()
{
  TSkinControl::ApplyColor();
  PrepareImage();
}

void TSkinTab31::PrepareImage()
{
  // These tabs hang downward, so the image is always flipped, as for bottom tabs; DrawSkin swaps
  // the margins to match.
  tabImage_->Assign(nullptr);
  TDataSkinBorder* tabs = skinData_ ? skinData_->Tabs() : nullptr;
  if (!tabs || !tabs->Present()) return;
  CopyBitmap(tabImage_.get(), tabs->Bitmap());
  tabImage_->SetPixelFormat(pf24bit);
  FlipBitmap(tabImage_.get());
}

bool TSkinTab31::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      PaintHandler(msg);
      return false;
    case WM_ERASEBKGND:
      // Reports the background as erased, since DrawSkin covers the whole rectangle with one blit.
      msg.Result = 1;
      return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinTab31::DrawSkin(HDC dc, const RECT& rect)
{
  // Cleared first, so an early return leaves no stale tabs for DrawnTabs.
  drawn_.clear();
  TDataSkinBorder* tabs = skinData_ ? skinData_->Tabs() : nullptr;
  if (!tabs || !tabs->Present() || tabImage_->Empty() || !control_) return;
  const int w = Width(rect);
  const int h = Height(rect);
  if (w <= 0 || h <= 0) return;
  work_->SetPixelFormat(pf24bit);
  work_->SetSize(w, h);
  TCanvas* canvas = work_->Canvas();
  FillFace(canvas->Handle(), RECT{0, 0, w, h});
  if (auto* font = GetObjProp<TFont>(control_, L"Font")) canvas->Font()->Assign(font);

  std::vector<std::wstring> texts;
  if (auto* list = GetObjProp<TStrings>(control_, L"Tabs"))
    for (int i = 0; i < list->Count(); ++i) texts.push_back(StringToWide((*list)[i]));
  const int selected = GetIntProp(control_, L"TabIndex");
  // Tabs before FirstIndex are scrolled out and not drawn.
  const int first = std::max(GetIntProp(control_, L"FirstIndex"), 0);
  int x = std::max(GetIntProp(control_, L"StartMargin"), 0);
  const int limit = w - std::max(GetIntProp(control_, L"EndMargin"), 0);
  const bool scrollerShown = scroller_ && scroller_->Visible();
  const TSkinMargins m = ElementMargins(*tabs);
  const TSkinMargins margins{m.left, m.bottom, m.right, m.top};
  for (int i = first; i < static_cast<int>(texts.size()); ++i) {
    SIZE extent{};
    GetTextExtentPoint32W(canvas->Handle(), texts[i].c_str(), static_cast<int>(texts[i].size()), &extent);
    // Width is the text plus 9 pixels; for example, a 40-pixel text gives a 49-pixel tab.
    const int width = extent.cx + 9;
    // A shown scroller reserves 12 pixels. With limit 300, x 250 and width 49, the tab fits
    // without a scroller (299 <= 300) but not with one (311 > 300).
    const bool fits = scrollerShown ? x + 12 + width <= limit : x + width <= limit;
    // A tab that does not fit is skipped without advancing x, and later, narrower tabs are still
    // tried.
    if (!fits) continue;
    const int frame = i == selected ? 2 : 1;
    const RECT r{x, 0, x + width, h};
    DrawSkinElement(canvas->Handle(), r, tabImage_.get(), false, tabs->Tile == 1, tabs->Trans == 1,
                    std::max(tabs->Frame, 1), frame, margins);
    canvas->Font()->SetColor(frame == 2 ? tabs->MouseOverColour2 : tabs->NormalColour2);
    DrawCaptionText(canvas, r, DT_CENTER, texts[i]);
    drawn_.push_back({i, r});
    x += width;
  }
  BitBlt(dc, rect.left, rect.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------------------
// TSkinTabBtn

TSkinTabBtn::TSkinTabBtn(TComponent* owner) : TSkinControl(owner), work_(std::make_unique<TBitmap>()) {}

TSkinTabBtn::~TSkinTabBtn()
{
  RestoreProc();
}

bool TSkinTabBtn::BeforeMessage(TMessage& msg)
{
  if (msg.Msg == WM_PAINT) {
    PaintHandler(msg);
    return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinTabBtn::DrawSkin(HDC dc, const RECT& rect)
{
  if (!handle_ || !skinData_) return;
  TDataSkinButton* buttons = skinData_->Buttons();
  if (!buttons || !buttons->Present()) return;
  RECT client;
  GetClientRect(handle_, &client);
  if (IsRectEmpty(&client)) client = rect;
  const RECT pane = PaneOf(handle_);
  // Only top and bottom strips are handled; a vertical style is not read.
  const bool bottom = (GetWindowLongAW(GWL_STYLE) & TCS_BOTTOM) != 0;
  RECT strip = client;
  if (bottom)
    strip.top = std::min(client.bottom, pane.bottom);
  else
    strip.bottom = std::max(client.top, pane.top);
  const int w = Width(strip);
  const int h = Height(strip);
  if (w <= 0 || h <= 0) return;
  work_->SetPixelFormat(pf24bit);
  work_->SetSize(w, h);
  TCanvas* canvas = work_->Canvas();
  FillParentColor(canvas->Handle(), RECT{0, 0, w, h});
  canvas->Font()->SetHandle(WindowFont(handle_));
  const int count = static_cast<int>(SendMessageW(handle_, TCM_GETITEMCOUNT, 0, 0));
  const int selected = static_cast<int>(SendMessageW(handle_, TCM_GETCURFOCUS, 0, 0));
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(handle_, TCM_GETIMAGELIST, 0, 0));
  // The font's colour stays unless the Buttons element has its own colour for the frame.
  const TColor text = canvas->Font()->Color();
  for (int i = 0; i < count; ++i) {
    const TTabItem item = ReadTab(handle_, i, unicode_);
    RECT r;
    if (!SendMessageW(handle_, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) continue;
    // Tab rectangles become strip-relative and move one pixel down, whatever the position.
    OffsetRect(&r, -strip.left, -strip.top + 1);
    const int frame = i == selected ? 2 : 1;
    DrawElementFrame(canvas->Handle(), r, std::max(buttons->Frame, 1), frame, *buttons);
    TColor color = text;
    if (frame == 1 && buttons->HasNormalColour2) color = buttons->NormalColour2;
    if (frame == 2 && buttons->HasPressedColour2) color = buttons->PressedColour2;
    canvas->Font()->SetColor(color);
    DrawImageAndText(canvas, r, 1, item.text, item.image, images);
  }
  BitBlt(dc, strip.left, strip.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------------------
// TSkinAdvPage

void TSkinAdvPage::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == upDown_) upDown_ = nullptr;
}

void TSkinAdvPage::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (!was && attached_) MakeTabImages();
}

void TSkinAdvPage::ApplyColor()
{
  TSkinControl::ApplyColor();
  MakeTabImages();
}

void TSkinAdvPage::MakeTabImages()
{
  // Only kind 4 gets pictures, and never while the control is being destroyed.
  if (kind_ != KindTabImages || !skinData_ || !control_ || control_->HasState(csDestroying)) return;
  TDataSkinBorder* tabs = skinData_->Tabs();
  if (!tabs || !tabs->Present()) return;
  const wchar_t* names[2] = {L"TabBackGround", L"TabBackGroundActive"};
  for (int i = 0; i < 2; ++i) {
    // Each picture is a 100x21 bitmap on the face colour, showing frame 1 for the normal tab and
    // frame 2 for the active one.
    TBitmap image(TabImageWidth, TabImageHeight, pf24bit);
    FillFace(image.Canvas()->Handle(), RECT{0, 0, TabImageWidth, TabImageHeight});
    DrawSkinElement(image.Canvas()->Handle(), RECT{0, 0, TabImageWidth, TabImageHeight}, tabs->Bitmap(), false,
                    false, tabs->Trans == 1, std::max(tabs->Frame, 1), i + 1, ElementMargins(*tabs));
    // A missing property is skipped.
    if (auto* target = GetObjProp<TBitmap>(control_, names[i])) target->Assign(&image);
  }
  control_->Invalidate();
}

void TSkinAdvPage::Unsubclass()
{
  TSkinControl::Unsubclass();
  // Empties both pictures unless the control is going away.
  if (!control_ || control_->HasState(csDestroying)) return;
  for (const wchar_t* name : {L"TabBackGround", L"TabBackGroundActive"})
    if (auto* target = GetObjProp<TBitmap>(control_, name)) target->Assign(nullptr);
}

// Draws nothing; each paint only creates the scroller's up-down skinner if there is none yet.
void TSkinAdvPage::DrawSkin(HDC, const RECT&)
{
  if (!upDown_ && handle_) upDown_ = SkinUpDownChild(this, handle_, skinData_, form_, canvas_);
}

// The form skinner makes skinners by class name.
namespace {
// One registration per skinner class; each object's construction registers it.
RegisterComponentClass<TSkinTab> registerSkinTab;
RegisterComponentClass<TSkinTab31> registerSkinTab31;
RegisterComponentClass<TSkinTabBtn> registerSkinTabBtn;
RegisterComponentClass<TSkinAdvPage> registerSkinAdvPage;
}  // namespace
