// TSkinData: properties, the stored skin stream, the manager seam and the
// helpers the skinners share. The skin's sections are read in SkinLoad.cpp.
#include "skin/SkinData.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/TypInfo.h"

namespace {

// Manager seam state: EnsureSkinManager fills g_manager from g_factory on first need, and
// ResetSkinManager clears it without freeing the manager.
TSkinManagerFactory g_factory = nullptr;
ISkinManager* g_manager = nullptr;

// Relies on xcMainMenu being the first and xcFastReport the last value of TSkinControlType, so
// every kind between them is included.
constexpr TSkinControlTypes AllControls()
{
  TSkinControlTypes all;
  for (int i = xcMainMenu; i <= xcFastReport; ++i) all.Include(static_cast<TSkinControlType>(i));
  return all;
}

// xcFastReport is off by default, so SkinWindowClass skips "Tfr" classes only when a program
// switches it on.
constexpr TSkinControlTypes DefaultControls()
{
  return AllControls() - TSkinControlTypes{xcMenuItem, xcFastReport};
}

constexpr TSkinOptions DefaultOptions()
{
  return TSkinOptions{xoPreview, xoToolbarBK};
}

// Each pointer stays nil when user32 lacks the entry, and every Skin... helper below tests its
// pointer first and answers false.
struct User32 {
  using GetScrollBarInfoProc = BOOL(WINAPI*)(HWND, LONG, PSCROLLBARINFO);
  using GetComboBoxInfoProc = BOOL(WINAPI*)(HWND, PCOMBOBOXINFO);
  using TrackMouseEventProc = BOOL(WINAPI*)(LPTRACKMOUSEEVENT);
  using DisableGhostingProc = void(WINAPI*)();

  GetScrollBarInfoProc getScrollBarInfo = nullptr;
  GetComboBoxInfoProc getComboBoxInfo = nullptr;
  TrackMouseEventProc trackMouseEvent = nullptr;
  DisableGhostingProc disableGhosting = nullptr;

  User32()
  {
    // Older systems lack some of these; each is looked up by name.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Without a user32 module handle all four pointers stay nil.
    if (!user32) return;
    getScrollBarInfo =
        reinterpret_cast<GetScrollBarInfoProc>(reinterpret_cast<void*>(GetProcAddress(user32, "GetScrollBarInfo")));
    getComboBoxInfo =
        reinterpret_cast<GetComboBoxInfoProc>(reinterpret_cast<void*>(GetProcAddress(user32, "GetComboBoxInfo")));
    trackMouseEvent =
        reinterpret_cast<TrackMouseEventProc>(reinterpret_cast<void*>(GetProcAddress(user32, "TrackMouseEvent")));
    disableGhosting = reinterpret_cast<DisableGhostingProc>(
        reinterpret_cast<void*>(GetProcAddress(user32, "DisableProcessWindowsGhosting")));
  }
};

// A function-local static, so the lookups run once, on the first call.
const User32& Api()
{
  static const User32 api;
  return api;
}

// Looked up at start, as the skinners expect them ready.
const User32& g_apiAtStart = Api();

// A name that exists but is a directory counts as missing.
bool FileExists(const std::wstring& name)
{
  DWORD a = GetFileAttributesW(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// ---------------------------------------------------------------------------
// Manager seam

void SetSkinManagerFactory(TSkinManagerFactory factory)
{
  g_factory = factory;
}

// The factory runs only while no manager is held. A factory that answers nil is asked again on the
// next call, and after ResetSkinManager the next call makes a new manager.
ISkinManager* EnsureSkinManager()
{
  if (!g_manager && g_factory) g_manager = g_factory();
  return g_manager;
}

ISkinManager* CurrentSkinManager()
{
  return g_manager;
}

// Only the pointer is cleared. Freeing the manager is left to its owner, and CurrentSkinManager
// answers nil from here on.
void ResetSkinManager()
{
  g_manager = nullptr;
}

// ---------------------------------------------------------------------------
// Colours

bool ParseSkinColour(std::string_view text, TColor& color)
{
  // Digits form numbers and every other character separates them, so a minus sign is skipped and
  // "-5" reads as 5. Characters after the third number are ignored. Example: "12, 300 ,7" gives
  // 12, 255 and 7.
  int values[3];
  int found = 0;
  size_t i = 0;
  while (i < text.size() && found < 3) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    int v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Capping the running value at 2550 keeps v * 10 + digit at most 25509, so a long run of
      // digits cannot overflow int.
      v = std::min(v * 10 + (text[i] - '0'), 255 * 10);
      ++i;
    }
    values[found++] = std::min(v, 255);
  }
  if (found < 3) return false;
  // Red goes in the low byte, as in a COLORREF: the example gives 12 | 255 << 8 | 7 << 16.
  color = values[0] | values[1] << 8 | values[2] << 16;
  return true;
}

// ---------------------------------------------------------------------------
// TSkinData

// Layouts make it by its class name.
RegisterComponentClass<TSkinData> registerSkinData;

// The defaults given here match the member initialisers and the constructor. SkinStore and Version
// discard written text through IgnoreText and are not stored.
void TSkinData::Publish(TPublisher<TSkinData>& p)
{
  p.Property(L"Active", &TSkinData::Active, &TSkinData::SetActive).Default(false);
  p.Property(L"DisableTag", &TSkinData::DisableTag, &TSkinData::SetDisableTag).Default(99);
  p.Property(L"SkinControls", &TSkinData::SkinControls, &TSkinData::SetSkinControls).Default(DefaultControls());
  p.Property(L"Options", &TSkinData::Options, &TSkinData::SetOptions).Default(DefaultOptions());
  p.Property(L"Skin3rd", &TSkinData::Skin3rd, &TSkinData::SetSkin3rd);
  p.Property(L"SkinFile", &TSkinData::SkinFile, &TSkinData::SetSkinFile);
  p.Property(L"SkinStore", &TSkinData::SkinStore, &TSkinData::IgnoreText).Stored(false);
  p.Property(L"SkinFormtype", &TSkinData::SkinFormtype, &TSkinData::SetSkinFormtype).Default(sfMainform);
  p.Property(L"Version", &TSkinData::Version, &TSkinData::IgnoreText).Stored(false);
  p.Property(L"MenuUpdate", &TSkinData::MenuUpdate, &TSkinData::SetMenuUpdate).Default(true);
  p.Property(L"MenuMerge", &TSkinData::MenuMerge, &TSkinData::SetMenuMerge).Default(false);
  p.Property(L"OnFormSkin", &TSkinData::OnFormSkin);
  p.Property(L"OnSkinChanged", &TSkinData::OnSkinChanged);
  p.Property(L"OnSkinControl", &TSkinData::OnSkinControl);
  p.Property(L"OnBeforeSkinForm", &TSkinData::OnBeforeSkinForm);
  p.Property(L"OnAfterSkinForm", &TSkinData::OnAfterSkinForm);
}

// The frame parts, the caption and the buttons exist from the start; the other elements stay nil
// until a skin is read. loading_ starts true.
TSkinData::TSkinData(TComponent* owner)
    : TComponent(owner),
      skinControls_(DefaultControls()),
      options_(DefaultOptions()),
      skin3rd_(std::make_unique<TStringList>()),
      skinStream_(std::make_unique<TMemoryStream>()),
      captionIcon_(std::make_unique<TBitmap>()),
      left_(std::make_unique<TDataSkinBorder>("Personality")),
      right_(std::make_unique<TDataSkinBorder>("Personality")),
      top_(std::make_unique<TDataSkinBorder>("Personality")),
      bottom_(std::make_unique<TDataSkinBorder>("Personality")),
      title_(std::make_unique<TDataSkinTitle>("Personality")),
      buttons_(std::make_unique<TDataSkinButton>("Buttons")),
      menuGlyphs_(std::make_unique<TImageList>(nullptr)),
      captionFont_(std::make_unique<TFont>())
{
  captionIcon_->SetPixelFormat(pf24bit);
  captionIcon_->SetTransparentColor(clFuchsia);
  // The colours start from the system's until a skin's Colours section replaces them.
  CustomColors.fill(clWhite);
  ResetColors();
  menuGlyphs_->SetSize(16, 16);
  menuGlyphs_->ResourceLoad(nullptr, L"RAROZEROREV", clWhite);
}

// Leaves the manager's list only when a manager was made, then frees the face brush.
TSkinData::~TSkinData()
{
  if (ISkinManager* m = CurrentSkinManager()) m->RemoveSkinData(this);
  if (faceBrush_) DeleteObject(faceBrush_);
}

// Menubar takes the ButtonFace value, not a system colour of its own.
void TSkinData::ResetColors()
{
  auto sys = [](int index) { return static_cast<TColor>(GetSysColor(index)); };
  Colors.WindowText = sys(COLOR_WINDOWTEXT);
  Colors.ButtonFace = sys(COLOR_BTNFACE);
  Colors.Scrollbar = sys(COLOR_SCROLLBAR);
  Colors.HilightText = sys(COLOR_HIGHLIGHTTEXT);
  Colors.Hilight = sys(COLOR_HIGHLIGHT);
  Colors.Buttonlight = sys(COLOR_BTNHIGHLIGHT);
  Colors.ButtonDkShadow = sys(COLOR_3DDKSHADOW);
  Colors.TitleTextActive = sys(COLOR_CAPTIONTEXT);
  Colors.Menubar = Colors.ButtonFace;
  Colors.Menu = sys(COLOR_MENU);
  Colors.MenuText = sys(COLOR_MENUTEXT);
  Colors.ButtonText = sys(COLOR_BTNTEXT);
  Colors.ButtonHilight = sys(COLOR_BTNHIGHLIGHT);
  Colors.ButtonShadow = sys(COLOR_BTNSHADOW);
  Colors.MenuBarText = sys(COLOR_MENUTEXT);
  Colors.TitleTextNoActive = sys(COLOR_INACTIVECAPTIONTEXT);
}

// Assigning the component's own list to itself would copy it onto itself, so it is skipped.
void TSkinData::SetSkin3rd(TStrings* list)
{
  if (list != skin3rd_.get()) skin3rd_->Assign(list);
}

// "(Good)" appears only at design time with a stored package; at run time the text is always
// "(none)".
std::wstring TSkinData::SkinStore() const
{
  return HasState(csDesigning) && skinStream_->Size() > 0 ? L"(Good)" : L"(none)";
}

// The flag is stored in every case, but the manager acts only outside designing, reading and
// loading, and only for sfMainform or sfOnlyThisForm. Switching off queues action 2 (unskin).
// Switching on queues action 1 (skin) only when a skin has loaded, that is when loading_ is false.
void TSkinData::SetActive(bool on)
{
  active_ = on;
  if (HasState(csDesigning | csReading | csLoading)) return;
  if (formType_ != sfMainform && formType_ != sfOnlyThisForm) return;
  ISkinManager* m = CurrentSkinManager();
  if (!m) return;
  m->SetCurrentSkinData(this);
  if (!on) {
    m->QueueSkinAction(2, 250);
  } else if (!loading_) {
    m->QueueSkinAction(1, 250);
    m->SetSkinning(true);
  }
}

void TSkinData::SetSkinFile(std::wstring fileName)
{
  // loading_ goes true for the load. Each early return restores the earlier value, so a failed
  // name leaves the current skin usable.
  const bool wasLoading = loading_;
  loading_ = true;
  skinFile_ = std::move(fileName);
  // At design time only the name is kept, and an empty name drops the stored package.
  if (HasState(csDesigning)) {
    if (skinFile_.empty()) skinStream_->Clear();
    return;
  }
  // A name that leads nowhere leaves the skin in force as it was.
  if (!FileExists(skinFile_)) {
    loading_ = wasLoading;
    return;
  }
  // The file is read into a separate stream first, so a read that throws leaves the stored package
  // untouched.
  TMemoryStream file;
  try {
    file.LoadFromFile(skinFile_);
  } catch (const Exception&) {
    loading_ = wasLoading;
    return;
  }
  skinStream_->Clear();
  file.SetPosition(0);
  skinStream_->LoadFromStream(file);
  // The result is not checked. A package LoadSkin rejects still replaces the stored bytes, and
  // loading_ stays true.
  LoadSkin();
  ISkinManager* m = CurrentSkinManager();
  // Only a manager that is already skinning gets the reload action (3).
  if (m && m->Skinning()) {
    m->SetCurrentSkinData(this);
    m->QueueSkinAction(3, 250);
  }
}

void TSkinData::DefineProperties(TFiler& filer)
{
  TComponent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      L"SkinStream", [this](TStream& data) { ReadSkinStream(data); }, [this](TStream& data) { WriteSkinStream(data); },
      true);
}

// The length is read as four bytes. A short read, a zero length or a length beyond the remaining
// bytes leaves the stream empty. Example: n = 1000 with 600 bytes left takes nothing.
void TSkinData::ReadSkinStream(TStream& data)
{
  uint32_t n = 0;
  skinStream_->Clear();
  if (data.Read(&n, 4) != 4 || n == 0) return;
  // A length beyond the stored bytes: nothing of it is taken.
  if (static_cast<int64_t>(n) > data.Size() - data.Position()) return;
  skinStream_->SetSize(n);
  data.ReadBuffer(skinStream_->Memory(), n);
  skinStream_->SetPosition(0);
  // At design time the bytes are kept but not parsed.
  if (!HasState(csDesigning)) LoadSkin();
}

// An empty package writes only a zero length, which ReadSkinStream reads back as empty.
void TSkinData::WriteSkinStream(TStream& data)
{
  uint32_t n = static_cast<uint32_t>(skinStream_->Size());
  data.WriteBuffer(&n, 4);
  if (n >= 1) data.WriteBuffer(skinStream_->Memory(), n);
}

void TSkinData::Loaded()
{
  TComponent::Loaded();
  if (HasState(csDesigning)) return;
  // Scroll bars are not skinned where GetScrollBarInfo is missing.
  if (!SkinHasGetScrollBarInfo()) skinControls_.Exclude(xcScrollbar);
  ISkinManager* m = EnsureSkinManager();
  if (m) m->AddSkinData(this);
  MakeCaptionFont();
  if (formType_ == sfMainform) {
    if (m) m->InstallHook();
    // Still loading here means no skin was read, so Active is cleared rather than skinning without
    // a skin.
    if (active_) {
      // No skin was loaded: nothing to skin with.
      if (loading_) {
        active_ = false;
      } else if (m) {
        m->SetCurrentSkinData(this);
        m->QueueSkinAction(1, 250);
      }
    }
    // Main-menu and menu-item skinning exclude each other: with xcMainMenu, xcMenuItem is dropped;
    // without it, xcSystemMenu is dropped.
    if (skinControls_.Contains(xcMainMenu))
      skinControls_.Exclude(xcMenuItem);
    else
      skinControls_.Exclude(xcSystemMenu);
    MakeCaptionIcon();
  } else if (m) {
    // A component that is not sfMainform installs no hook. It reports itself as single-form and,
    // when active, skins its owner form at once.
    m->BeginSingleForm();
    if (active_) m->SkinOwnerForm(this);
  }
}

void TSkinData::MakeCaptionFont()
{
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // When both attempts fail, the caption font keeps its previous settings.
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // Systems before Vista know the structure without its last field.
    metrics.cbSize = sizeof metrics - sizeof metrics.iPaddedBorderWidth;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return;
  }
  captionFont_->SetLogFont(metrics.lfCaptionFont);
}

void TSkinData::MakeCaptionIcon()
{
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  captionIcon_->SetPixelFormat(pf24bit);
  captionIcon_->SetSize(cx, cy);
  HDC dc = captionIcon_->Canvas()->Handle();
  // Magenta fills the whole bitmap first, so the parts the icon leaves uncovered show through as
  // the clFuchsia transparent colour.
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT all{0, 0, cx, cy};
  FillRect(dc, &all, magenta);
  DeleteObject(magenta);
  // The program's icon: its small image, else the large one.
  HICON icon = Application ? Application->SmallIcon() : nullptr;
  if (!icon && Application) icon = Application->Icon();
  if (icon) DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
  captionIcon_->SetTransparentColor(clFuchsia);
}

// The brush holds ButtonFace as it is at the time of the call. The previous brush is deleted
// first, so only one is ever owned.
void TSkinData::SetFaceBrush()
{
  if (faceBrush_) DeleteObject(faceBrush_);
  faceBrush_ = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Colors.ButtonFace)));
}

bool TSkinData::SkinWindowClass(TObject* sender, const std::wstring& className, bool verdict)
{
  // An assigned OnFormSkin replaces every built-in rule, including the SysMonthCal32 one.
  if (OnFormSkin) {
    bool doSkin = verdict;
    OnFormSkin(sender, className, doSkin);
    return doSkin;
  }
  if (className == L"SysMonthCal32") return false;
  // rfind with position 0 is a prefix test, and it is case-sensitive.
  if (skinControls_.Contains(xcFastReport) && className.rfind(L"Tfr", 0) == 0) return false;
  return verdict;
}

TDataSkinObject* TSkinData::Element(std::string_view section) const
{
  // Names are compared lower-cased, so "Tab.Pane" matches "tab.pane". "personality" gives the menu
  // bar, not the frame parts built with that name. An element the skin lacks answers nil.
  const std::string s = LowerCase(section);
  struct Entry {
    const char* name;
    TDataSkinObject* element;
  };
  const Entry table[] = {
      {"progress", progress_.get()},
      {"progress.chunk", progressChunk_.get()},
      {"personality", menuBar_.get()},
      {"groupboxedge", groupBoxEdge_.get()},
      {"groupbox", groupBox_.get()},
      {"tabs", tabs_.get()},
      {"statusbaredges", statusBarEdges_.get()},
      {"tab.pane", tabPane_.get()},
      {"toolbars", toolBars_.get()},
      {"combobutton", comboButton_.get()},
      {"sunkedge", sunkEdge_.get()},
      {"extraimages", extraImages_.get()},
      {"headerbar", headerbar_.get()},
      {"menuitem", menuItem_.get()},
      {"menubackground", menuBackground_.get()},
      {"scrollbar", scrollbar_.get()},
      {"horzscroll", horzScroll_.get()},
      {"vertscroll", vertScroll_.get()},
      {"horzscrollthumb", horzScrollThumb_.get()},
      {"vertscrollthumb", vertScrollThumb_.get()},
      {"trackbar.thumbhorz", thumbs_[0].get()},
      {"trackbar.thumbvert", thumbs_[1].get()},
      {"trackbar.thumbleft", thumbs_[2].get()},
      {"trackbar.thumbright", thumbs_[3].get()},
      {"trackbar.thumbup", thumbs_[4].get()},
      {"trackbar.thumbdown", thumbs_[5].get()},
      {"updown.horz", upDownHorz_.get()},
      {"updown.vert", upDownVert_.get()},
      {"track", track_.get()},
      {"trackvert", trackVert_.get()},
      {"comboxarrow", comboxArrow_.get()},
      {"toolbar", toolbar_.get()},
      {"buttons", buttons_.get()},
  };
  for (const Entry& e : table)
    if (s == e.name) return e.element;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Helpers

std::wstring SkinControlAtomText()
{
  // Each value is formatted as eight upper-case hex digits. The cast keeps only the low 32 bits of
  // the module handle. The text is rebuilt on every call.
  return Format(L"ControlOfs%.8X%.8X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))),
                static_cast<unsigned>(GetCurrentThreadId()));
}

TObject* SkinControlOfWindow(HWND window)
{
  if (!window) return nullptr;
  // The property value is taken as the control's object pointer, and it is nil when the window
  // carries no such property.
  return static_cast<TObject*>(GetPropW(window, SkinControlAtomText().c_str()));
}

bool SkinHasGetScrollBarInfo()
{
  return Api().getScrollBarInfo != nullptr;
}

bool SkinGetScrollBarInfo(HWND window, LONG objectId, SCROLLBARINFO* info)
{
  if (!Api().getScrollBarInfo) return false;
  // cbSize is set before the call, as the API requires.
  info->cbSize = sizeof *info;
  return Api().getScrollBarInfo(window, objectId, info) != FALSE;
}

bool SkinGetComboBoxInfo(HWND window, COMBOBOXINFO* info)
{
  if (!Api().getComboBoxInfo) return false;
  info->cbSize = sizeof *info;
  return Api().getComboBoxInfo(window, info) != FALSE;
}

bool SkinTrackMouseLeave(HWND window)
{
  // False when the entry is missing, so the caller gets no WM_MOUSELEAVE and must track the
  // pointer another way.
  if (!Api().trackMouseEvent) return false;
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = window;
  t.dwHoverTime = HOVER_DEFAULT;
  return Api().trackMouseEvent(&t) != FALSE;
}

bool SkinDisableProcessWindowsGhosting()
{
  // True means only that the entry was found and called; the call itself reports nothing.
  if (!Api().disableGhosting) return false;
  Api().disableGhosting();
  return true;
}
