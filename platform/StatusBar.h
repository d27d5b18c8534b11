// The status bar over the system's status bar ("msctls_statusbar32"): a row
// of panels, or one simple text across the whole bar (SimplePanel, or a bar
// without panels). With AutoHint it shows the application's hint.
//
// A panel's alignment reaches the window as leading tab characters (one:
// centred, two: right-aligned), which is how the system control aligns a
// part's text; a text that already begins with tabs keeps them.
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include <string>

#include "platform/Collections.h"
#include "platform/CommonControls.h"
#include "platform/Controls.h"

class TCustomStatusBar;

KESTR_ENUM(TStatusPanelStyle, psText, psOwnerDraw)
KESTR_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised)

class TStatusPanel : public TCollectionItem {
  KESTR_CLASS(TStatusPanel, TCollectionItem)
public:
  static void Publish(TPublisher<TStatusPanel>& p);
  explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

  const std::wstring& Text() const;
  void SetText(const std::wstring& value);
  int Width() const { return width_; }
  void SetWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel value);
  // psOwnerDraw panels are drawn by the bar's OnDrawPanel.
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle value);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value);

  TCustomStatusBar* StatusBar() const;
  std::wstring DisplayName() const override;
  void Assign(TPersistent* source) override;

private:
  std::wstring text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  TStatusPanelStyle style_ = psText;
  TBiDiMode biDiMode_ = bdLeftToRight;
};

class TStatusPanels : public TCollection {
  KESTR_CLASS(TStatusPanels, TCollection)
public:
  explicit TStatusPanels(TCustomStatusBar* owner);
  TStatusPanels(TCustomStatusBar* owner, const TClassInfo& itemClass, TItemFactory factory);

  TCustomStatusBar* StatusBar() const { return bar_; }
  // EListError outside 0..Count-1.
  TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Insert(int index) { return static_cast<TStatusPanel*>(TCollection::Insert(index)); }

protected:
  void Update(TCollectionItem* item) override;

private:
  TCustomStatusBar* bar_;
};

using TDrawPanelEvent = Closure<void(TCustomStatusBar* sender, TStatusPanel* panel, const RECT& rect)>;

class TCustomStatusBar : public TWinControl {
  KESTR_CLASS(TCustomStatusBar, TWinControl)
public:
  static void Publish(TPublisher<TCustomStatusBar>& p);

  explicit TCustomStatusBar(TComponent* owner);

  // Made on first use (descendants choose their classes).
  TStatusPanels* Panels();
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool value);
  const std::wstring& SimpleText() const;
  void SetSimpleText(const std::wstring& value);
  // The size grip at the right end (the window is made again).
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool value);
  // The application's hints (a THintAction) go to the simple text, or, with
  // panels shown, to the first panel, unless OnHint takes them.
  bool AutoHint() const { return autoHint_; }
  void SetAutoHint(bool value) { autoHint_ = value; }
  // Whether the bar shows its simple text (SimplePanel, or no panels).
  bool ShowsSimpleText();

  // The canvas of OnDrawPanel (valid inside it).
  TCanvas* Canvas() { return &canvas_; }
  bool ExecuteAction(TBasicAction* action) override;

  // The text the window gets for a panel: the tabs of its alignment first.
  static std::wstring AlignedText(const std::wstring& text, TAlignment alignment);

  TNotifyEvent OnHint;
  TDrawPanelEvent OnDrawPanel;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& msg) override;
  virtual TStatusPanels* CreatePanels();
  // OnHint when assigned (true: the hint was taken).
  virtual bool DoHint();
  virtual void DrawPanel(TStatusPanel* panel, const RECT& rect);
  void CheckThread() const { ownerThread_.Check(L"Status bar"); }

private:
  friend class TStatusPanels;
  friend class TStatusPanel;
  void UpdatePanels();
  void UpdatePanel(int index);

  TOwnerThread ownerThread_;
  std::unique_ptr<TStatusPanels> panels_;
  bool simplePanel_ = false;
  std::wstring simpleText_;
  bool sizeGrip_ = true;
  bool autoHint_ = false;
  TCanvas canvas_;
};

class TStatusBar : public TCustomStatusBar {
  KESTR_CLASS(TStatusBar, TCustomStatusBar)
public:
  explicit TStatusBar(TComponent* owner) : TCustomStatusBar(owner) {}
};
