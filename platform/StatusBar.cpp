/*
 * Wraps the system status window as a list of panels or one simple text. Each TStatusPanel setter
 * calls Changed when a value really differs. The collection's Update then asks the owning bar to
 * resend one part, or all parts when no item is given. UpdatePanels sends simple mode, the simple
 * text, the part edges and each part's text. It runs on window creation, resize and SimplePanel
 * changes. Owner-drawn parts return as CN_DRAWITEM and are painted on the bar's canvas through
 * DrawPanel. Text accessors call CheckThread.
 */
#include "platform/StatusBar.h"

#include <algorithm>
#include <vector>

#include "platform/ActionBase.h"

namespace {

RegisterComponentClass<TStatusBar> registerStatusBar;

}  // namespace

// ---------------------------------------------------------------------------
// TStatusPanel

void TStatusPanel::Publish(TPublisher<TStatusPanel>& p)
{
  p.Property(L"Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify);
  p.Property(L"Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel).Default(pbLowered);
  p.Property(L"BiDiMode", &TStatusPanel::BiDiMode, &TStatusPanel::SetBiDiMode).Default(bdLeftToRight);
  p.Property(L"Style", &TStatusPanel::Style, &TStatusPanel::SetStyle).Default(psText);
  p.Property(L"Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  p.Property(L"Width", &TStatusPanel::Width, &TStatusPanel::SetWidth).Default(50);
}

TCustomStatusBar* TStatusPanel::StatusBar() const
{
  // A panel in some other collection, or in none, has no bar, and its text accessors then skip the
  // thread check.
  auto* panels = dynamic_cast<TStatusPanels*>(Collection());
  return panels ? panels->StatusBar() : nullptr;
}

const std::wstring& TStatusPanel::Text() const
{
  if (TCustomStatusBar* bar = StatusBar()) bar->CheckThread();
  return text_;
}

void TStatusPanel::SetText(const std::wstring& value)
{
  if (TCustomStatusBar* bar = StatusBar()) bar->CheckThread();
  // An unchanged text sends nothing to the window.
  if (text_ == value) return;
  text_ = value;
  Changed(false);
}

void TStatusPanel::SetWidth(int value)
{
  if (width_ == value) return;
  width_ = value;
  // Passes true where the other setters pass false: new part edges are only sent by UpdatePanels,
  // which Update reaches when it gets no single item.
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment value)
{
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel value)
{
  if (bevel_ == value) return;
  bevel_ = value;
  Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle value)
{
  if (style_ == value) return;
  style_ = value;
  Changed(false);
}

void TStatusPanel::SetBiDiMode(TBiDiMode value)
{
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  Changed(false);
}

std::wstring TStatusPanel::DisplayName() const
{
  // Falls back to the base name while the text is empty.
  return text_.empty() ? TCollectionItem::DisplayName() : text_;
}

void TStatusPanel::Assign(TPersistent* source)
{
  // A source that is not a panel goes to the base Assign.
  auto* other = dynamic_cast<TStatusPanel*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // Fields are copied directly rather than through the setters, so the window is updated once by
  // the single Changed(true) at the end.
  text_ = other->text_;
  width_ = other->width_;
  alignment_ = other->alignment_;
  bevel_ = other->bevel_;
  style_ = other->style_;
  biDiMode_ = other->biDiMode_;
  Changed(true);
}

// ---------------------------------------------------------------------------
// TStatusPanels

TStatusPanels::TStatusPanels(TCustomStatusBar* owner)
    : TStatusPanels(owner, TStatusPanel::StaticClassInfo(), FactoryOf<TStatusPanel>())
{
}

TStatusPanels::TStatusPanels(TCustomStatusBar* owner, const TClassInfo& itemClass, TItemFactory factory)
    : TCollection(owner, itemClass, std::move(factory)), bar_(owner)
{
}

void TStatusPanels::Update(TCollectionItem* item)
{
  // A collection without a bar does nothing.
  if (!bar_) return;
  bar_->CheckThread();
  // A single item resends only its own part; a null item resends every part with the edges.
  if (item)
    bar_->UpdatePanel(item->Index());
  else
    bar_->UpdatePanels();
}

// ---------------------------------------------------------------------------
// TCustomStatusBar

void TCustomStatusBar::Publish(TPublisher<TCustomStatusBar>& p)
{
  p.Property(L"Align", &TControl::Align, &TControl::SetAlign).Default(alBottom);
  p.Property(L"AutoHint", &TCustomStatusBar::AutoHint, &TCustomStatusBar::SetAutoHint).Default(false);
  p.Property(L"Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace).Idents(ColorIdents());
  p.Property(L"Font", &TControl::Font, &TControl::SetFont);
  // Panels has no setter, so the collection is edited in place.
  p.Property(L"Panels", &TCustomStatusBar::Panels, nullptr);
  p.Property(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false);
  p.Property(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  p.Property(L"SimplePanel", &TCustomStatusBar::SimplePanel, &TCustomStatusBar::SetSimplePanel).Default(false);
  p.Property(L"SimpleText", &TCustomStatusBar::SimpleText, &TCustomStatusBar::SetSimpleText);
  p.Property(L"SizeGrip", &TCustomStatusBar::SizeGrip, &TCustomStatusBar::SetSizeGrip).Default(true);
  p.Property(L"OnClick", &TControl::OnClick);
  p.Property(L"OnDblClick", &TControl::OnDblClick);
  p.Property(L"OnDrawPanel", &TCustomStatusBar::OnDrawPanel);
  p.Property(L"OnHint", &TCustomStatusBar::OnHint);
  p.Property(L"OnMouseDown", &TControl::OnMouseDown);
  p.Property(L"OnMouseUp", &TControl::OnMouseUp);
  p.Property(L"OnResize", &TControl::OnResize);
}

TCustomStatusBar::TCustomStatusBar(TComponent* owner) : TWinControl(owner)
{
  // ICC_BAR_CLASSES makes the system status bar class available before the window is made.
  EnsureCommonControlClasses(ICC_BAR_CLASSES);
  SetControlStyle(ControlStyle() | csAcceptsControls);
  SetColor(clBtnFace);
  SetBounds(0, 0, 200, 19);
  SetAlign(alBottom);
}

TStatusPanels* TCustomStatusBar::Panels()
{
  CheckThread();
  // The collection is created lazily here because a virtual call made in the constructor would not
  // reach a descendant's CreatePanels.
  if (!panels_) panels_.reset(CreatePanels());
  return panels_.get();
}

TStatusPanels* TCustomStatusBar::CreatePanels()
{
  return new TStatusPanels(this);
}

const std::wstring& TCustomStatusBar::SimpleText() const
{
  CheckThread();
  return simpleText_;
}

void TCustomStatusBar::SetSimpleText(const std::wstring& value)
{
  CheckThread();
  if (simpleText_ == value) return;
  simpleText_ = value;
  // Without a window the text is only stored; CreateWnd later sends it through UpdatePanels.
  if (HandleAllocated())
    SendMessageW(Handle(), SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TCustomStatusBar::SetSimplePanel(bool value)
{
  CheckThread();
  if (simplePanel_ == value) return;
  simplePanel_ = value;
  UpdatePanels();
}

void TCustomStatusBar::SetSizeGrip(bool value)
{
  if (sizeGrip_ == value) return;
  sizeGrip_ = value;
  // SBARS_SIZEGRIP is read only when the window is created, so the window is made again.
  RecreateWnd();
}

bool TCustomStatusBar::ShowsSimpleText()
{
  // May create the panel collection on its first call.
  return simplePanel_ || Panels()->Count() == 0;
}

std::wstring TCustomStatusBar::AlignedText(const std::wstring& text, TAlignment alignment)
{
  switch (alignment) {
    case taCenter:
      // For example, "Ready" centred is sent as "\tReady", and right-aligned as "\t\tReady".
      return L"\t" + text;
    case taRightJustify:
      return L"\t\t" + text;
    default:
      return text;
  }
}

void TCustomStatusBar::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, STATUSCLASSNAMEW);
  // The framework places the bar (Align); the control keeps the size given.
  params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE;
  if (sizeGrip_) params.Style |= SBARS_SIZEGRIP;
}

void TCustomStatusBar::CreateWnd()
{
  TWinControl::CreateWnd();
  // The window is asked for Unicode notifications.
  SendMessageW(Handle(), CCM_SETUNICODEFORMAT, TRUE, 0);
  UpdatePanels();
}

void TCustomStatusBar::UpdatePanels()
{
  if (!HandleAllocated()) return;
  HWND window = Handle();
  bool simple = ShowsSimpleText();
  SendMessageW(window, SB_SIMPLE, simple ? TRUE : FALSE, 0);
  // The simple text is resent on every call, because this also runs for a freshly made window.
  SendMessageW(window, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
  TStatusPanels* panels = Panels();
  // At most 255 parts are sent; later panels are not shown. With no panels only simple mode is
  // shown and no parts are sent.
  int count = std::min(panels->Count(), 255);
  if (count == 0) return;
  std::vector<int> edges(static_cast<size_t>(count));
  int edge = 0;
  for (int i = 0; i < count; ++i) {
    // Edges are running right-hand coordinates. Widths 50, 80 and 40 give 50, 130 and 170, and the
    // line below turns the last into -1.
    edge += panels->Items(i)->Width();
    edges[static_cast<size_t>(i)] = edge;
  }
  // The last panel reaches the right end.
  edges.back() = -1;
  SendMessageW(window, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges.data()));
  for (int i = 0; i < count; ++i) UpdatePanel(i);
}

void TCustomStatusBar::UpdatePanel(int index)
{
  // Uses the same 255 cap as UpdatePanels, so indexes past it, negative indexes, or a bar without
  // a window do nothing.
  if (!HandleAllocated() || index < 0 || index >= std::min(Panels()->Count(), 255)) return;
  TStatusPanel* panel = Panels()->Items(index);
  WPARAM part = static_cast<WPARAM>(index);
  // pbLowered adds no flag and keeps the control's default sunken border.
  if (panel->Bevel() == pbNone) part |= SBT_NOBORDERS;
  if (panel->Bevel() == pbRaised) part |= SBT_POPOUT;
  if (panel->BiDiMode() != bdLeftToRight) part |= SBT_RTLREADING;
  if (panel->Style() == psOwnerDraw) {
    // An owner-drawn part gets the panel pointer instead of text; CN_DRAWITEM later finds the
    // panel by the part index in itemID.
    SendMessageW(Handle(), SB_SETTEXTW, part | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(panel));
  } else {
    // The control copies the string, so the local copy only has to outlive the call.
    std::wstring text = AlignedText(panel->Text(), panel->Alignment());
    SendMessageW(Handle(), SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

bool TCustomStatusBar::DoHint()
{
  // Returns true only when OnHint is assigned; the bar then leaves the hint alone.
  if (!OnHint) return false;
  OnHint(this);
  return true;
}

bool TCustomStatusBar::ExecuteAction(TBasicAction* action)
{
  auto* hint = dynamic_cast<THintAction*>(action);
  // A hint is taken only with AutoHint on, a THintAction, and no OnHint. With panels shown,
  // ShowsSimpleText is false only when at least one panel exists, so Items(0) is valid.
  if (autoHint_ && hint && !DoHint()) {
    if (ShowsSimpleText())
      SetSimpleText(hint->Hint());
    else
      Panels()->Items(0)->SetText(hint->Hint());
    return true;
  }
  return TWinControl::ExecuteAction(action);
}

void TCustomStatusBar::DrawPanel(TStatusPanel* panel, const RECT& rect)
{
  // Without a handler the part is just filled with the brush, which Dispatch sets to the bar's
  // colour.
  if (OnDrawPanel)
    OnDrawPanel(this, panel, rect);
  else
    canvas_.FillRect(rect);
}

void TCustomStatusBar::Dispatch(TMessage& msg)
{
  if (msg.Msg == CN_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
    // A null struct gives -1 and is skipped; itemID is the part index.
    auto index = dis ? static_cast<int>(dis->itemID) : -1;
    if (index >= 0 && index < Panels()->Count()) {
      // The canvas borrows the system's device context only for this call and is detached again
      // even when drawing throws.
      canvas_.SetHandle(dis->hDC);
      try {
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetColor(Color());
        DrawPanel(Panels()->Items(index), dis->rcItem);
      } catch (...) {
        canvas_.SetHandle(nullptr);
        throw;
      }
      canvas_.SetHandle(nullptr);
    }
    // The message always reports that it was handled, even when no panel matched.
    msg.Result = TRUE;
    return;
  }
  TWinControl::Dispatch(msg);
  // Parts are resent after the base handler so the new size is in effect.
  if (msg.Msg == WM_SIZE && HandleAllocated()) {
    UpdatePanels();
    // The size grip and the last panel's edge moved: what was drawn where
    // they stood must go too.
    InvalidateRect(Handle(), nullptr, TRUE);
  }
}
