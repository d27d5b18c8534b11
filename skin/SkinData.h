// TSkinData: the component a program places on its main window to have the
// windows of the process skinned. It carries the skin package in the stored
// stream property "SkinStream", turns the package's INI text and bitmaps
// into skin elements (skin/SkinElements.h) and a table of skin colours, and
// on Loaded hands itself to the skin manager, which then skins the windows.
// Skinners draw only from what this component holds; an element the skin
// lacks is nil and every user tests for it.
#pragma once

#include "platform/Win.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Filer.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "skin/SkinElements.h"

class TControl;
class TSkinData;
class TSkinReader;
class TQuickIni;

KESTR_ENUM(TSkinControlType, xcMainMenu, xcPopupMenu, xcMenuItem, xcToolbar, xcControlbar, xcCombo, xcCheckBox,
           xcRadioButton, xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpeedButton, xcSpin, xcPanel,
           xcGroupBox, xcStatusBar, xcTab, xcTrackBar, xcSystemMenu, xcFastReport)
using TSkinControlTypes = TSet<TSkinControlType>;
KESTR_ENUM(TSkinOption, xoMDIScrollbar, xoMenuMerge, xoTransparent, xoPreview, xoParentBackGround, xoNoFocusRect,
           xoToolbarBK, xoToolbarButton, xoMDIChildBorder, xoMenuBG, xoFormScrollbar)
using TSkinOptions = TSet<TSkinOption>;
KESTR_ENUM(TSkinFormType, sfMainform, sfOnlyThisForm, sfDialog, sfDLL)

// Asked for each window class before the window is skinned; doSkin enters
// with the manager's verdict.
using TFormSkinEvent = Closure<void(TObject* sender, const std::wstring& aName, bool& doSkin)>;
// Asked for each control; a component returned in skinnedControl replaces
// the skinner the form skinner would choose.
using TSkinControlEvent = Closure<void(TComponent* sender, TSkinData* skinData, TControl* form, TControl* control,
                                       const std::wstring& controlClass, TComponent*& skinnedControl)>;
using TSkinFormEvent = Closure<void(TObject* sender, HWND ahwnd, const std::wstring& aName)>;

// ---------------------------------------------------------------------------
// The seam to the global skin manager. The manager's unit registers a
// factory; until then TSkinData works alone (it loads and holds the skin,
// nothing is skinned).

class ISkinManager {
public:
  virtual void AddSkinData(TSkinData* skinData) = 0;
  virtual void RemoveSkinData(TSkinData* skinData) = 0;
  // The thread hook through which windows are found.
  virtual void InstallHook() = 0;
  // The component the next action applies to.
  virtual void SetCurrentSkinData(TSkinData* skinData) = 0;
  // 1 skin all, 2 unskin all, 3 reload, 6 refresh, 7 re-skin one window.
  virtual void QueueSkinAction(int code, int delayMs) = 0;
  virtual bool Skinning() const = 0;
  virtual void SetSkinning(bool on) = 0;
  // A component that skins one form only (not sfMainform) was loaded.
  virtual void BeginSingleForm() = 0;
  // Skins the window of the component's owner form now (when it has one).
  virtual void SkinOwnerForm(TSkinData* skinData) = 0;

protected:
  ~ISkinManager() = default;
};

using TSkinManagerFactory = ISkinManager* (*)();
// The manager's unit installs its factory (nil removes it).
void SetSkinManagerFactory(TSkinManagerFactory factory);
// The manager, made by the factory on first need; nil without a factory.
ISkinManager* EnsureSkinManager();
// The manager when one was made, else nil.
ISkinManager* CurrentSkinManager();
// Forgets the manager (its owner frees it, e.g. at unit end).
void ResetSkinManager();

// ---------------------------------------------------------------------------
// Skin colours (section Colours), resolved to RGB.

struct TSkinColors {
  TColor WindowText = 0;
  TColor ButtonFace = 0;
  TColor Scrollbar = 0;
  TColor HilightText = 0;
  TColor Hilight = 0;
  TColor Buttonlight = 0;
  TColor ButtonDkShadow = 0;
  TColor TitleTextActive = 0;
  TColor Menubar = 0;
  TColor Menu = 0;
  TColor MenuText = 0;
  TColor ButtonText = 0;
  TColor ButtonHilight = 0;
  TColor ButtonShadow = 0;
  TColor MenuBarText = 0;
  TColor TitleTextNoActive = 0;
};

// "r g b": three decimal numbers separated by anything but digits (values
// above 255 are taken as 255). False (and color unchanged) for an empty or
// incomplete text.
bool ParseSkinColour(std::string_view text, TColor& color);

// ---------------------------------------------------------------------------

class TSkinData : public TComponent {
  KESTR_CLASS(TSkinData, TComponent)
public:
  static void Publish(TPublisher<TSkinData>& p);
  static constexpr const wchar_t* VersionText = L"4.94.12.01";

  explicit TSkinData(TComponent* owner);
  ~TSkinData() override;

  void Loaded() override;
  // "SkinStream": u32 length N, then N bytes of the skin package.
  void DefineProperties(TFiler& filer) override;

  // Builds the elements from the skin stream. False when the package cannot
  // be used: the elements stay as they were and Loading() stays true.
  bool LoadSkin();

  // -- Published properties
  bool Active() const { return active_; }
  void SetActive(bool on);
  int DisableTag() const { return disableTag_; }
  void SetDisableTag(int tag) { disableTag_ = tag; }
  TSkinControlTypes SkinControls() const { return skinControls_; }
  void SetSkinControls(TSkinControlTypes controls) { skinControls_ = controls; }
  TSkinOptions Options() const { return options_; }
  void SetOptions(TSkinOptions options) { options_ = options; }
  // The class table: "ClassName=kind" lines that route controls of classes
  // the form skinner has no rule for to a skinner kind (skin/SkinForm.h).
  // Empty until a layout or the program fills it: every control class of
  // the program has a rule of its own.
  TStrings* Skin3rd() const { return skin3rd_.get(); }
  void SetSkin3rd(TStrings* list);
  const std::wstring& SkinFile() const { return skinFile_; }
  void SetSkinFile(std::wstring fileName);
  std::wstring SkinStore() const;
  TSkinFormType SkinFormtype() const { return formType_; }
  void SetSkinFormtype(TSkinFormType type) { formType_ = type; }
  std::wstring Version() const { return VersionText; }
  bool MenuUpdate() const { return menuUpdate_; }
  void SetMenuUpdate(bool on) { menuUpdate_ = on; }
  bool MenuMerge() const { return menuMerge_; }
  void SetMenuMerge(bool on) { menuMerge_ = on; }

  TFormSkinEvent OnFormSkin;
  TNotifyEvent OnSkinChanged;
  TSkinControlEvent OnSkinControl;
  TSkinFormEvent OnBeforeSkinForm;
  TSkinFormEvent OnAfterSkinForm;

  // -- The skin
  TMemoryStream* SkinStream() const { return skinStream_.get(); }
  // True from creation and from the start of each load until its sections
  // are read; a skin still loading is not used.
  bool Loading() const { return loading_; }
  const std::string& SkinName() const { return skinName_; }

  TSkinColors Colors;
  // One per COLOUR... section, in file order.
  std::vector<TColor> ExtraColors;
  std::array<TColor, 10> CustomColors{};
  // The colour the made tool-bar background grows from.
  TColor ToolbarBaseColor = 0;

  // The four frame parts (side parts: cells side by side; top and bottom:
  // cells one above the other), the caption and the push buttons; always
  // there, their bitmaps empty when the skin has none.
  TDataSkinBorder* Left() const { return left_.get(); }
  TDataSkinBorder* Right() const { return right_.get(); }
  TDataSkinBorder* Top() const { return top_.get(); }
  TDataSkinBorder* Bottom() const { return bottom_.get(); }
  TDataSkinTitle* Title() const { return title_.get(); }
  TDataSkinButton* Buttons() const { return buttons_.get(); }

  // Elements read from their sections: nil when the skin has none.
  TDataSkinBorder* Progress() const { return progress_.get(); }
  TDataSkinObject* ProgressChunk() const { return progressChunk_.get(); }
  TDataSkinObject* MenuBar() const { return menuBar_.get(); }
  TDataSkinObject* GroupBoxEdge() const { return groupBoxEdge_.get(); }
  TDataSkinBoxLabel* GroupBox() const { return groupBox_.get(); }
  TDataSkinBorder* Tabs() const { return tabs_.get(); }
  TDataSkinObject* StatusBarEdges() const { return statusBarEdges_.get(); }
  TDataSkinObject* TabPane() const { return tabPane_.get(); }
  TDataSkinObject* ToolBars() const { return toolBars_.get(); }
  TDataSkinBorder* ComboButton() const { return comboButton_.get(); }
  TDataSkinObject* SunkEdge() const { return sunkEdge_.get(); }
  TDataSkinObject* ExtraImages() const { return extraImages_.get(); }
  TDataSkinObject* Headerbar() const { return headerbar_.get(); }
  TDataSkinObject* MenuItem() const { return menuItem_.get(); }
  TDataSkinObject* MenuBackground() const { return menuBackground_.get(); }
  TDataSkinObject* Scrollbar() const { return scrollbar_.get(); }
  TDataSkinObject* HorzScroll() const { return horzScroll_.get(); }
  TDataSkinObject* VertScroll() const { return vertScroll_.get(); }
  TDataSkinObject* HorzScrollThumb() const { return horzScrollThumb_.get(); }
  TDataSkinObject* VertScrollThumb() const { return vertScrollThumb_.get(); }
  TDataSkinObject* TrackbarThumbHorz() const { return thumbs_[0].get(); }
  TDataSkinObject* TrackbarThumbVert() const { return thumbs_[1].get(); }
  TDataSkinObject* TrackbarThumbLeft() const { return thumbs_[2].get(); }
  TDataSkinObject* TrackbarThumbRight() const { return thumbs_[3].get(); }
  TDataSkinObject* TrackbarThumbUp() const { return thumbs_[4].get(); }
  TDataSkinObject* TrackbarThumbDown() const { return thumbs_[5].get(); }
  TDataSkinBorder* UpDownHorz() const { return upDownHorz_.get(); }
  TDataSkinBorder* UpDownVert() const { return upDownVert_.get(); }
  TDataSkinObject* Track() const { return track_.get(); }
  TDataSkinObject* TrackVert() const { return trackVert_.get(); }
  // Made by the load: the combo-box arrow strip and the tool-bar background.
  TDataSkinObject* ComboxArrow() const { return comboxArrow_.get(); }
  TDataSkinObject* Toolbar() const { return toolbar_.get(); }
  // Any of the above by its section name ("Tab.Pane", "Personality" for the
  // menu bar, "Toolbar" for the made tool-bar background); nil when absent.
  TDataSkinObject* Element(std::string_view section) const;

  // The caption buttons in skin order, the three MDI child buttons last.
  int SysButtonCount() const { return static_cast<int>(sysButtons_.size()); }
  TDataSkinSysButton* SysButton(int index) const { return sysButtons_.at(static_cast<size_t>(index)).get(); }

  // The small caption icon (24-bit, magenta transparent).
  TBitmap* CaptionIcon() const { return captionIcon_.get(); }
  // A solid brush of the ButtonFace colour (owned).
  HBRUSH FaceBrush() const { return faceBrush_; }
  // 16 x 16 glyphs of the skinned system menu: restore, maximise, minimise,
  // close.
  TImageList* MenuGlyphs() const { return menuGlyphs_.get(); }
  // The caption font of the system's non-client metrics.
  TFont* CaptionFont() const { return captionFont_.get(); }

  // Switches the form skinner flips while it lets the system draw: frame
  // painting, and the drawing of menus (bar items and popup windows).
  bool FrameDrawing = true;
  bool MenuDrawing = true;

  // Whether a window of this class may be skinned: OnFormSkin decides when
  // assigned (given the manager's verdict); otherwise "SysMonthCal32" never
  // is, nor, with xcFastReport, a class beginning with "Tfr".
  bool SkinWindowClass(TObject* sender, const std::wstring& className, bool verdict);

private:
  void ReadSkinStream(TStream& data);
  void WriteSkinStream(TStream& data);
  void MakeCaptionFont();
  void MakeCaptionIcon();
  void SetFaceBrush();
  void ResetColors();
  void IgnoreText(std::wstring) {}

  // Section reading (SkinLoad.cpp).
  void ReadSections(const TSkinReader& reader, const TQuickIni& ini);
  struct Load;
  friend struct Load;

  bool active_ = false;
  int disableTag_ = 99;
  TSkinControlTypes skinControls_;
  TSkinOptions options_;
  std::unique_ptr<TStringList> skin3rd_;
  std::wstring skinFile_;
  TSkinFormType formType_ = sfMainform;
  bool menuUpdate_ = true;
  bool menuMerge_ = false;

  std::unique_ptr<TMemoryStream> skinStream_;
  bool loading_ = true;
  std::string skinName_;
  std::unique_ptr<TBitmap> captionIcon_;

  std::unique_ptr<TDataSkinBorder> left_, right_, top_, bottom_;
  std::unique_ptr<TDataSkinTitle> title_;
  std::unique_ptr<TDataSkinButton> buttons_;
  std::unique_ptr<TDataSkinBorder> progress_;
  std::unique_ptr<TDataSkinObject> progressChunk_, menuBar_, groupBoxEdge_;
  std::unique_ptr<TDataSkinBoxLabel> groupBox_;
  std::unique_ptr<TDataSkinBorder> tabs_;
  std::unique_ptr<TDataSkinObject> statusBarEdges_, tabPane_, toolBars_;
  std::unique_ptr<TDataSkinBorder> comboButton_;
  std::unique_ptr<TDataSkinObject> sunkEdge_, extraImages_, headerbar_, menuItem_, menuBackground_, scrollbar_;
  std::unique_ptr<TDataSkinObject> horzScroll_, vertScroll_, horzScrollThumb_, vertScrollThumb_;
  std::array<std::unique_ptr<TDataSkinObject>, 6> thumbs_;
  std::unique_ptr<TDataSkinBorder> upDownHorz_, upDownVert_;
  std::unique_ptr<TDataSkinObject> track_, trackVert_, comboxArrow_, toolbar_;
  std::vector<std::unique_ptr<TDataSkinSysButton>> sysButtons_;

  HBRUSH faceBrush_ = nullptr;
  std::unique_ptr<TImageList> menuGlyphs_;
  std::unique_ptr<TFont> captionFont_;
};

// ---------------------------------------------------------------------------
// Window and system helpers the skinners share.

// "ControlOfs" + module handle + thread id, each as eight upper-case hex
// digits: the window property through which the framework tags a window
// with its control.
std::wstring SkinControlAtomText();
// The framework control that owns the window (nil for none or a null handle).
TObject* SkinControlOfWindow(HWND window);

// user32 entry points looked up at start; each answers false when missing.
bool SkinHasGetScrollBarInfo();
bool SkinGetScrollBarInfo(HWND window, LONG objectId, SCROLLBARINFO* info);
bool SkinGetComboBoxInfo(HWND window, COMBOBOXINFO* info);
// Asks for WM_MOUSELEAVE when the pointer leaves the window.
bool SkinTrackMouseLeave(HWND window);
bool SkinDisableProcessWindowsGhosting();
