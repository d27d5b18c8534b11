// TSkinData: reading the skin package into elements and colours.
#include <algorithm>
#include <cmath>

#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "skin/SkinDraw.h"
#include "skin/SkinIni.h"
#include "skin/SkinRead.h"

// One load: the package, its INI text and the component being filled.
struct TSkinData::Load {
  // These are references only: a Load lives inside ReadSections and must not outlive the
  // component, reader or INI it refers to.
  TSkinData& sd;
  const TSkinReader& reader;
  const TQuickIni& ini;

  // A missing key and an empty value both come back as "".
  std::string Str(std::string_view section, std::string_view key) const { return ini.ReadString(section, key, ""); }
  int Int(std::string_view section, std::string_view key, int def) const { return ini.ReadInteger(section, key, def); }
  TColor Colour(std::string_view section, std::string_view key, TColor def, bool* given = nullptr) const
  {
    TColor c = def;
    // c keeps def when parsing fails. given, when passed, records whether the key held a valid
    // colour.
    bool ok = ParseSkinColour(Str(section, key), c);
    if (given) *given = ok;
    return c;
  }

  // The package entry a bitmap key names, when it is a ".bmp" file and a
  // readable bitmap; otherwise the bitmap is left empty.
  void Bitmap(const std::string& value, TBitmap* target) const
  {
    // Cleared first so every early return leaves an empty bitmap rather than the previous skin's
    // picture.
    target->Assign(nullptr);
    // The extension test is case-sensitive, so "top.BMP" is not loaded.
    if (value.size() < 4 || value.compare(value.size() - 4, 4, ".bmp") != 0) return;
    const size_t slash = value.find_last_of("\\/");
    // Only the part after the last slash or backslash is kept, so "images\top.bmp" and "top.bmp"
    // name the same entry.
    const std::string name = slash == std::string::npos ? value : value.substr(slash + 1);
    TMemoryStream entry;
    if (!reader.ExtractEntry(name, entry) || entry.Size() == 0) return;
    try {
      target->LoadFromStream(entry);
    } catch (const Exception&) {
      // A damaged picture is no picture.
      target->Assign(nullptr);
    }
  }

  // The general keys of an element section; nil when its image key is empty.
  template <typename T>
  std::unique_ptr<T> General(const std::string& section, const char* imageKey = "Image", bool colours = true,
                             int tileAboveOne = 0) const
  {
    const std::string image = Str(section, imageKey);
    // An element without an image stays null, and every caller tests for null before adjusting its
    // frames.
    if (image.empty()) return nullptr;
    auto e = std::make_unique<T>(section);
    Bitmap(image, e->Bitmap());
    e->Style = Int(section, "Style", 0);
    e->LeftWidth = Int(section, "LeftWidth", 0);
    e->RightWidth = Int(section, "RightWidth", 0);
    e->TopHeight = Int(section, "TopHeight", 0);
    e->BottomHeight = Int(section, "BottomHeight", 0);
    e->Frame = Int(section, "Frame", 0);
    e->Trans = Int(section, "Trans", 0);
    e->Tile = Int(section, "Tile", 0);
    // Tile keeps 0, 1 and negative values; anything above 1 becomes tileAboveOne. For example,
    // Tile=3 becomes 1 for Progress and 0 elsewhere.
    if (e->Tile > 1) e->Tile = tileAboveOne;
    if (colours) ReadTextColours(section, *e);
    return e;
  }

  void ReadTextColours(const std::string& section, TDataSkinObject& e) const
  {
    // The first three colours are integer keys with SkinNoColour for unset. The "2" colours are
    // parsed colours that default to the ButtonText value read earlier by Colours.
    e.NormalColour = Int(section, "NormalColour", SkinNoColour);
    e.MouseOverColour = Int(section, "MouseOverColour", SkinNoColour);
    e.PressedColour = Int(section, "PressedColour", SkinNoColour);
    e.NormalColour2 = Colour(section, "NormalColour2", sd.Colors.ButtonText);
    e.MouseOverColour2 = Colour(section, "MouseOverColour2", sd.Colors.ButtonText);
    e.PressedColour2 = Colour(section, "PressedColour2", sd.Colors.ButtonText);
  }

  // A frame count the skin keeps, which drawing divides by: at least 1.
  static void KeepFrames(TDataSkinObject* e, int whenBelowOne = 1)
  {
    // Only raises counts below 1. SetFrames, by contrast, overwrites whatever the skin gave.
    if (e && e->Frame < 1) e->Frame = whenBelowOne;
  }
  static void SetFrames(TDataSkinObject* e, int frames)
  {
    if (e) e->Frame = frames;
  }

  void FrameParts()
  {
    struct Part {
      const char* key;
      TDataSkinBorder* e;
      bool side;
    };
    const Part parts[] = {{"Left", sd.left_.get(), true},
                          {"Right", sd.right_.get(), true},
                          {"Top", sd.top_.get(), false},
                          {"Bottom", sd.bottom_.get(), false}};
    const std::string s = "Personality";
    for (const Part& p : parts) {
      const std::string k = p.key;
      TDataSkinBorder& e = *p.e;
      Bitmap(Str(s, k), e.Bitmap());
      e.Bitmap2()->Assign(nullptr);
      // Key names are built from the part name, for example "LeftTopHeight", "LeftBotHeight" and
      // "LeftFrame".
      const int first = Int(s, k + "TopHeight", 0), second = Int(s, k + "BotHeight", 0);
      // Side parts use their two sizes as top and bottom heights; top and bottom parts use them as
      // left and right widths.
      e.LeftWidth = p.side ? 0 : first;
      e.RightWidth = p.side ? 0 : second;
      e.TopHeight = p.side ? first : 0;
      e.BottomHeight = p.side ? second : 0;
      // The frame's size is its cell: a count below 1 would give none.
      e.Frame = std::max(Int(s, k + "Frame", 1), 1);
      // Stretch is capped at 1, so 5 becomes 1, while 0 and negative values pass through
      // unchanged.
      e.Tile = std::min(Int(s, k + "Stretch", 1), 1);
      e.Trans = Int(s, k + "Trans", 1);
    }
  }

  void Colours()
  {
    // Reset first so keys the skin omits fall back to the defaults rather than to the previous
    // skin's colours.
    sd.ResetColors();
    TSkinColors& c = sd.Colors;
    const char* s = "Colours";
    c.WindowText = Colour(s, "WindowText", c.WindowText);
    c.ButtonFace = Colour(s, "ButtonFace", c.ButtonFace);
    c.Scrollbar = Colour(s, "Scrollbar", c.Scrollbar);
    c.HilightText = Colour(s, "HilightText", c.HilightText);
    c.Hilight = Colour(s, "Hilight", c.Hilight);
    c.Buttonlight = Colour(s, "Buttonlight", c.Buttonlight);
    c.ButtonDkShadow = Colour(s, "ButtonDkShadow", c.ButtonDkShadow);
    c.TitleTextActive = Colour(s, "TitleTextActive", c.TitleTextActive);
    // Menubar defaults to the ButtonFace value just read, not to its own earlier value.
    c.Menubar = Colour(s, "Menubar", c.ButtonFace);
    c.Menu = Colour(s, "Menu", c.Menu);
    c.MenuText = Colour(s, "MenuText", c.MenuText);
    c.ButtonText = Colour(s, "ButtonText", c.ButtonText);
    c.ButtonHilight = Colour(s, "ButtonHilight", c.ButtonHilight);
    c.ButtonShadow = Colour(s, "ButtonShadow", c.ButtonShadow);
    c.MenuBarText = Colour(s, "MenuBarText", c.MenuBarText);
    c.TitleTextNoActive = Colour(s, "TitleTextNoActive", c.TitleTextNoActive);
  }

  void ExtraAndCustomColours(const TStringList& sections)
  {
    sd.ExtraColors.clear();
    for (int i = 0; i < sections.Count(); ++i) {
      const std::string name = UpperCase(sections[i]);
      // rfind(..., 0) is a prefix test. Every section starting with "COLOUR", except "Colours"
      // itself, adds one colour in file order, for example "Colour1".
      if (name.rfind("COLOUR", 0) == 0 && name != "COLOURS")
        sd.ExtraColors.push_back(Colour(sections[i], "color", static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT))));
    }
    // There are always ten custom colours, Color0 to Color9, each white when missing.
    for (int i = 0; i < 10; ++i) sd.CustomColors[size_t(i)] = Colour("Customcolors", "Color" + IntToStr(i), clWhite);
  }

  void CaptionButtons(const TStringList& sections)
  {
    sd.sysButtons_.clear();
    std::vector<std::string> kept;
    for (int i = 0; i < sections.Count(); ++i) {
      const std::string& name = sections[i];
      const std::string up = UpperCase(name);
      // Sections that describe push buttons share the prefix and are excluded here.
      if (up == "BUTTONS" || up == "BUTTON.RADIO" || up == "BUTTON.CHECKBOX" || up == "BUTTON") continue;
      if (up.rfind("BUTTON", 0) != 0) continue;
      // A button with Action -1 is kept only when its Visibility is exactly 0; a missing
      // Visibility reads as -1 and drops it.
      if (Int(name, "Action", 0) == -1 && Int(name, "Visibility", -1) != 0) continue;
      kept.push_back(name);
    }
    sd.sysButtons_.reserve(kept.size() + 3);
    for (const std::string& name : kept) {
      auto b = std::make_unique<TDataSkinSysButton>(UpperCase(name));
      b->Action = Int(name, "Action", 0);
      b->Align = Int(name, "Align", 0);
      b->Xcoord = Int(name, "Xcoord", 0);
      b->Ycoord = Int(name, "Ycoord", 0);
      b->Visibility = Int(name, "Visibility", 0);
      // Visibility1 defaults to -1 for Action -1 buttons and to 0 for all others.
      b->Visibility1 = Int(name, "Visibility1", b->Action == -1 ? -1 : 0);
      b->CombineOp = Int(name, "CombineOp", -1);
      // Keys are matched without regard to case, so "Frame" in the file is found by this lookup.
      b->Frame = Int(name, "frame", 0);
      Bitmap(Str(name, "ButtonImage"), b->Bitmap());
      if (b->Action == 4) {
        // The help button sits where the maximise button shows when not
        // maximised; without one it keeps its own place.
        for (auto it = sd.sysButtons_.rbegin(); it != sd.sysButtons_.rend(); ++it) {
          // Buttons already built are searched backwards, so the nearest earlier match wins and
          // buttons later in the file are not considered.
          if ((*it)->Action == 1 && (*it)->Visibility == 2) {
            b->Align = (*it)->Align;
            b->Xcoord = (*it)->Xcoord;
            b->Ycoord = (*it)->Ycoord;
            break;
          }
        }
      }
      // Example: for a 60×18 picture, 600 <= 684 gives 3 frames; for a 120×18 picture, 1200 > 684
      // gives 6 frames.
      if (b->Frame <= 0) {
        // A frame count of 0 is guessed from the picture's shape; a negative
        // one counts as 0.
        b->Frame = 6;
        // Width / height of 3.8 or less, in integers (no rounding of 3.8).
        if (b->Action >= 0 && !b->Bitmap()->Empty() &&
            int64_t(b->Bitmap()->Width()) * 10 <= int64_t(b->Bitmap()->Height()) * 38)
          b->Frame = 3;
        // For Action 3 or 11 the picture is cleared whenever the frame count had to be guessed.
        if (b->Action == 3 || b->Action == 11) b->Bitmap()->Assign(nullptr);
      }
      sd.sysButtons_.push_back(std::move(b));
    }
    // The MDI child buttons: twelve images in a row, three buttons of four.
    TBitmap mdi;
    Bitmap(Str("MDICONTROLS", "Image"), &mdi);
    // This is integer division. A 190-pixel strip gives 15-pixel cells and leaves the last 10
    // columns unused; a missing image gives 0 and pictureless buttons.
    const int w = mdi.Width() / 12;
    for (int k = 0; k < 3; ++k) {
      auto b = std::make_unique<TDataSkinSysButton>("MDICONTROLS");
      b->Action = 7 + k;
      b->Align = b->Visibility = b->Visibility1 = 100;
      b->Frame = 4;
      // Actions 7, 8 and 9 sit 3, 2 and 1 steps of w + 4 pixels in. For example, w = 16 gives 60,
      // 40 and 20.
      b->Xcoord = (3 - k) * (w + 4);
      if (w > 0) {
        TBitmap* part = b->Bitmap();
        part->SetPixelFormat(pf24bit);
        part->SetSize(4 * w, mdi.Height());
        // Button k copies images 4k to 4k + 3 of the strip.
        BitBlt(part->Canvas()->Handle(), 0, 0, 4 * w, mdi.Height(), mdi.Canvas()->Handle(), 4 * k * w, 0, SRCCOPY);
      }
      sd.sysButtons_.push_back(std::move(b));
    }
  }

  void Buttons()
  {
    TDataSkinButton& b = *sd.buttons_;
    b.Clear();
    const char* s = "Buttons";
    b.LeftWidth = Int(s, "LeftWidth", 0);
    b.RightWidth = Int(s, "RightWidth", 0);
    b.TopHeight = Int(s, "TopHeight", 0);
    b.BottomHeight = Int(s, "BottomHeight", 0);
    b.Trans = Int(s, "Trans", 0);
    b.Tile = Int(s, "Tile", 0);
    // As in General, Tile values above 1 become 0.
    if (b.Tile > 1) b.Tile = 0;
    Bitmap(Str(s, "Bitmap"), b.Bitmap());
    Bitmap(Str(s, "CheckButton"), b.CheckButton());
    Bitmap(Str(s, "RadioButton"), b.RadioButton());
    b.NormalColour = Int(s, "NormalColour", SkinNoColour);
    b.MouseOverColour = Int(s, "MouseOverColour", SkinNoColour);
    b.PressedColour = Int(s, "PressedColour", SkinNoColour);
    b.RadioButtonFrame = Int(s, "RadioButtonFrame", 0);
    b.CheckButtonFrame = Int(s, "CheckButtonFrame", 0);
    b.NormalColour2 = Colour(s, "NormalColour2", sd.Colors.ButtonText, &b.HasNormalColour2);
    b.MouseOverColour2 = Colour(s, "MouseOverColour2", sd.Colors.ButtonText, &b.HasMouseOverColour2);
    b.PressedColour2 = Colour(s, "PressedColour2", sd.Colors.ButtonText, &b.HasPressedColour2);
    b.Frame = 5;
    // Square cells of 16 (or 13) pixels when the skin does not say.
    auto cells = [](TBitmap* image) {
      // Examples: a 64×16 strip gives 4 cells of 16, a 78×13 strip gives 6 cells of 13, and any
      // narrower strip still counts as 4.
      const int size = image->Height() >= 16 ? 16 : 13;
      return std::max(image->Width() / size, 4);
    };
    if (b.CheckButtonFrame <= 0) b.CheckButtonFrame = cells(b.CheckButton());
    if (b.RadioButtonFrame <= 0) b.RadioButtonFrame = cells(b.RadioButton());
  }

  void Title()
  {
    TDataSkinTitle& t = *sd.title_;
    const char* s = "Personality";
    Bitmap(Str(s, "TextBack"), t.Bitmap());
    t.LeftWidth = Int(s, "TextShift", 0);
    t.TopHeight = Int(s, "TextShiftVert", 0);
    t.RightWidth = Int(s, "TextRightClip", 0);
    t.BottomHeight = 0;
    t.TextAlignment = Int(s, "TextAlignment", 0);
    t.Textbackground = Int(s, "Textbackground", 0);
    t.TXTBackleft = Int(s, "TXTBackleft", 0);
    t.TXTBackRight = Int(s, "TXTBackRight", 0);
    t.FontHeight = Int("Fonts", "FontHeight", 14);
    auto rgb = [&](const std::string& key) -> TColor {
      // All three components must be present, or the colour is clNone; values above 255 are
      // capped. For example, R=300, G=0, B=10 gives 0x0A00FF.
      const int r = Int(s, key + "R", -1), g = Int(s, key + "G", -1), b = Int(s, key + "B", -1);
      if (r < 0 || g < 0 || b < 0) return clNone;
      return std::min(r, 255) | std::min(g, 255) << 8 | std::min(b, 255) << 16;
    };
    t.ActiveText = rgb("ActiveText");
    t.InActiveText = rgb("InActiveText");
    t.Frame = 2;
  }

  void Elements()
  {
    // The Progress picture comes from the "Bitmap" key, no text colours are read, and Tile above 1
    // becomes 1. Style 0 then gets two frames and any other style gets one.
    sd.progress_ = General<TDataSkinBorder>("Progress", "Bitmap", false, 1);
    if (auto* e = sd.progress_.get()) e->Frame = e->Style == 0 ? 2 : 1;
    sd.progressChunk_ = General<TDataSkinObject>("Progress.Chunk");
    KeepFrames(sd.progressChunk_.get());

    sd.menuBar_.reset();
    // The menu bar is read from the Personality section and built by hand, because its keys differ
    // from those General reads.
    if (const std::string image = Str("Personality", "menuBar"); !image.empty()) {
      auto e = std::make_unique<TDataSkinObject>("Personality");
      Bitmap(image, e->Bitmap());
      e->Tile = Int("Personality", "TileMenu", 1);
      if (e->Tile > 1) e->Tile = 0;
      e->LeftWidth = Int("Personality", "TileLeftMenu", 1);
      e->RightWidth = Int("Personality", "TileRightMenu", 1);
      e->NormalColour2 = e->MouseOverColour2 = e->PressedColour2 = sd.Colors.ButtonText;
      e->Frame = 2;
      sd.menuBar_ = std::move(e);
    }

    sd.groupBoxEdge_ = General<TDataSkinObject>("GroupBoxEdge");
    SetFrames(sd.groupBoxEdge_.get(), 2);
    sd.groupBox_ = General<TDataSkinBoxLabel>("GroupBox");
    if (auto* e = sd.groupBox_.get()) {
      e->BackgroundAlignment = Int("GroupBox", "BackgroundAlignment", 0);
      e->BackgroundLeftShift = Int("GroupBox", "BackgroundLeftShift", 0);
      e->BackgroundRightShift = Int("GroupBox", "BackgroundRightShift", 0);
      e->Frame = 1;
    }
    sd.tabs_ = General<TDataSkinBorder>("Tabs");
    if (auto* e = sd.tabs_.get()) {
      Bitmap(Str("Tabs", "Border"), e->Bitmap2());
      e->Frame = 5;
    }
    sd.statusBarEdges_ = General<TDataSkinObject>("StatusBarEdges");
    SetFrames(sd.statusBarEdges_.get(), 3);
    sd.tabPane_ = General<TDataSkinObject>("Tab.Pane");
    if (auto* e = sd.tabPane_.get()) {
      // Border sizes of the tab pane are capped at 4 pixels; smaller values are kept.
      e->LeftWidth = std::min(e->LeftWidth, 4);
      e->TopHeight = std::min(e->TopHeight, 4);
      e->RightWidth = std::min(e->RightWidth, 4);
      e->BottomHeight = std::min(e->BottomHeight, 4);
      e->Frame = 1;
    }
    sd.toolBars_ = General<TDataSkinObject>("ToolBars");
    SetFrames(sd.toolBars_.get(), 5);
    sd.comboButton_ = General<TDataSkinBorder>("ComboButton");
    if (auto* e = sd.comboButton_.get()) {
      // Bitmap2 ends up as a 24-bit mirrored copy of the button picture.
      e->Bitmap2()->Assign(e->Bitmap());
      e->Bitmap2()->SetPixelFormat(pf24bit);
      MirrorBitmap(e->Bitmap2());
      e->Frame = 4;
    }
    sd.sunkEdge_ = General<TDataSkinObject>("SunkEdge");
    SetFrames(sd.sunkEdge_.get(), 4);
    sd.extraImages_ = General<TDataSkinObject>("ExtraImages");
    SetFrames(sd.extraImages_.get(), 5);
    sd.headerbar_ = General<TDataSkinObject>("Headerbar");
    KeepFrames(sd.headerbar_.get(), 5);
    sd.menuItem_ = General<TDataSkinObject>("MenuItem");
    SetFrames(sd.menuItem_.get(), 5);
    sd.menuBackground_ = General<TDataSkinObject>("MenuBackground");
    SetFrames(sd.menuBackground_.get(), 1);
    sd.scrollbar_ = General<TDataSkinObject>("Scrollbar");
    SetFrames(sd.scrollbar_.get(), 23);
    sd.horzScroll_ = General<TDataSkinObject>("HorzScroll");
    SetFrames(sd.horzScroll_.get(), 4);
    sd.vertScroll_ = General<TDataSkinObject>("VertScroll");
    SetFrames(sd.vertScroll_.get(), 4);
    sd.horzScrollThumb_ = General<TDataSkinObject>("HorzScrollThumb");
    // FrameCount replaces the Frame read by General; KeepFrames then raises any count below 1 to
    // 3.
    if (auto* e = sd.horzScrollThumb_.get()) e->Frame = Int("HorzScrollThumb", "FrameCount", 3);
    KeepFrames(sd.horzScrollThumb_.get(), 3);
    sd.vertScrollThumb_ = General<TDataSkinObject>("VertScrollThumb");
    if (auto* e = sd.vertScrollThumb_.get()) e->Frame = Int("VertScrollThumb", "FrameCount", 3);
    KeepFrames(sd.vertScrollThumb_.get(), 3);
    const char* thumbs[6] = {"Trackbar.ThumbHorz",  "Trackbar.ThumbVert", "Trackbar.ThumbLeft",
                             "Trackbar.ThumbRight", "Trackbar.ThumbUp",   "Trackbar.ThumbDown"};
    for (size_t i = 0; i < 6; ++i) {
      sd.thumbs_[i] = General<TDataSkinObject>(thumbs[i]);
      SetFrames(sd.thumbs_[i].get(), 5);
    }
    // Both up-down sections follow the same path: the glyph picture goes into Bitmap2 and the
    // frame count is fixed at 8.
    for (auto [section, slot] :
         {std::pair{"UpDown.Horz", &sd.upDownHorz_}, std::pair{"UpDown.Vert", &sd.upDownVert_}}) {
      *slot = General<TDataSkinBorder>(section);
      if (auto* e = slot->get()) {
        Bitmap(Str(section, "GlyphImage"), e->Bitmap2());
        e->Frame = 8;
      }
    }
    sd.track_ = TrackElement("Track", L"TRACK");
    // The section name is upper case here, but lookups ignore case.
    sd.trackVert_ = TrackElement("TRACKVERT", L"TRACKVERT");
  }

  std::unique_ptr<TDataSkinObject> TrackElement(const std::string& section, const wchar_t* resource) const
  {
    auto e = General<TDataSkinObject>(section);
    // Unlike the other elements, a track is never null: a missing section is replaced by a
    // built-in picture with 3-pixel borders and one frame.
    if (!e) {
      // The program's own channel picture stands in.
      e = std::make_unique<TDataSkinObject>(section);
      try {
        // If the resource cannot be loaded, the bitmap is left empty rather than failing the whole
        // load.
        e->Bitmap()->LoadFromResourceName(nullptr, resource);
      } catch (const Exception&) {
        e->Bitmap()->Assign(nullptr);
      }
      e->LeftWidth = e->TopHeight = e->RightWidth = e->BottomHeight = 3;
      e->Tile = 0;
      e->Frame = 1;
      e->NormalColour2 = e->MouseOverColour2 = e->PressedColour2 = sd.Colors.ButtonText;
    }
    KeepFrames(e.get());
    return e;
  }

  // The combo box drawn whole from the sunken edge and the button: one cell
  // of 50 x 21 per state, magenta where the edit shows through.
  void ComboStrip()
  {
    TDataSkinObject* sunk = sd.sunkEdge_.get();
    TDataSkinBorder* button = sd.comboButton_.get();
    if (!sunk || !button) return;
    // There is one cell per frame of the sunken edge, and always at least one cell.
    const int n = std::max(sunk->Frame, 1);
    // The button width follows the system's horizontal scroll-bar arrow width.
    const int aw = GetSystemMetrics(SM_CXHSCROLL);
    constexpr int cw = 50, ch = 21;
    TBitmap strip(cw * n, ch, pf24bit);
    HDC dc = strip.Canvas()->Handle();
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    RECT all{0, 0, cw * n, ch};
    FillRect(dc, &all, magenta);
    TDataSkinObject* glyphs = sd.extraImages_.get();
    for (int k = 1; k <= n; ++k) {
      const int x = (k - 1) * cw;
      DrawSkinElement(dc, RECT{x, 0, x + cw, ch}, *sunk, n, k);
      // Example with aw = 17 in cell 0: inner spans x 2 to 32 and y 2 to 18, and the button spans
      // x 31 to 48 and y 2 to 19.
      RECT inner{x + 2, 2, x + cw - 1 - aw, ch - 3};
      FillRect(dc, &inner, magenta);
      const RECT b{x + cw - aw - 2, 2, x + cw - 2, ch - 2};
      DrawSkinElement(dc, b, *button, button->Frame, k);
      if (glyphs && glyphs->Present()) {
        const int gw = glyphs->CellWidth(), gh = glyphs->Bitmap()->Height();
        // The glyph is centred in the button, with the halves truncated toward zero.
        const int gx = b.left + (b.right - b.left - gw) / 2, gy = b.top + (b.bottom - b.top - gh) / 2;
        DrawSkinGlyph(dc, RECT{gx, gy, gx + gw, gy + gh}, glyphs->Bitmap(), glyphs->Frame, k, true);
      }
    }
    DeleteObject(magenta);
    // The combo button now holds the whole strip. Style 2 tells ComboArrow to cut its arrows out
    // of this strip.
    button->Bitmap()->Assign(&strip);
    button->Style = 2;
    button->TopHeight = sunk->TopHeight;
    button->BottomHeight = sunk->BottomHeight;
    button->LeftWidth = 2;
    button->RightWidth = aw + 2;
    // The left-handed combo: each cell mirrored in its place, so that cell k
    // is still state k.
    sunk->Bitmap()->Assign(&strip);
    // Each cell is copied out, mirrored on its own and written back at the same x, so the cell
    // order stays the same while each cell's content flips.
    for (int k = 0; k < n; ++k) {
      TBitmap cell(cw, ch, pf24bit);
      BitBlt(cell.Canvas()->Handle(), 0, 0, cw, ch, dc, k * cw, 0, SRCCOPY);
      MirrorBitmap(&cell);
      BitBlt(sunk->Bitmap()->Canvas()->Handle(), k * cw, 0, cw, ch, cell.Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    // After mirroring, the arrow side is on the left, so the two edge widths swap.
    sunk->LeftWidth = aw + 2;
    sunk->RightWidth = 2;
  }

  void ComboArrow()
  {
    // Reset first so a skin without a combo button keeps no arrow from an earlier load.
    sd.comboxArrow_.reset();
    TDataSkinBorder* button = sd.comboButton_.get();
    TDataSkinObject* sunk = sd.sunkEdge_.get();
    if (!button) return;
    auto e = std::make_unique<TDataSkinObject>("ComboxArrow");
    e->NormalColour2 = e->MouseOverColour2 = e->PressedColour2 = sd.Colors.ButtonText;
    if (sunk && button->Style == 2) {
      const int n = std::max(sunk->Frame, 1);
      // c is the cell width of the strip; k * c - 19 lands 19 pixels before the right edge of cell
      // k. With 50-pixel cells, the second arrow comes from x = 81.
      const int c = button->Bitmap()->Width() / n;
      TBitmap* arrow = e->Bitmap();
      arrow->SetPixelFormat(pf24bit);
      arrow->SetSize(17 * n, 17);
      for (int k = 1; k <= n; ++k)
        BitBlt(arrow->Canvas()->Handle(), (k - 1) * 17, 0, 17, 17, button->Bitmap()->Canvas()->Handle(), k * c - 19, 2,
               SRCCOPY);
      e->Frame = n;
    } else {
      e->Bitmap()->Assign(button->Bitmap());
      ReplaceFuchsia(e->Bitmap(), sd.Colors.ButtonFace);
      // Without a strip, the arrow keeps the button's own picture and frame count.
      e->Frame = button->Frame;
    }
    sd.comboxArrow_ = std::move(e);
  }

  // The tool-bar background: a vertical gradient grown from the caption's
  // colour, or from the face colour.
  void Toolbar()
  {
    TColor base = sd.Colors.ButtonFace;
    TDataSkinBorder* top = sd.top_.get();
    if (top && top->Present()) {
      // Samples a third of the way across and down the first frame of the top border. For example,
      // a 90×60 picture with 2 frames gives the pixel at (30, 10).
      const int x = top->Bitmap()->Width() / 3, y = top->Bitmap()->Height() / std::max(top->Frame, 1) / 3;
      base = top->Bitmap()->Canvas()->Pixel(x, y);
    }
    sd.ToolbarBaseColor = base;
    const TColor upper = BlendColors(sd.Colors.ButtonFace, clWhite, 150);
    TColor lower = BlendColors(0x808080, base, 150);
    const int saturation = ColorSaturation(base);
    // Saturation above 110 blends the base itself, with weight 50 at saturation 225 and 65 at
    // saturation 141.
    if (saturation > 110) lower = BlendColors(base, clWhite, (225 - saturation) * 25 / 140 + 50);
    auto e = std::make_unique<TDataSkinObject>("Toolbar");
    e->Bitmap()->SetPixelFormat(pf24bit);
    e->Bitmap()->SetSize(10, 40);
    FillGradient(e->Bitmap()->Canvas()->Handle(), RECT{0, 0, 10, 40}, upper, true, lower);
    e->Frame = 1;
    e->NormalColour2 = e->MouseOverColour2 = e->PressedColour2 = sd.Colors.ButtonText;
    sd.toolbar_ = std::move(e);
  }
};

bool TSkinData::LoadSkin()
{
  // Nothing is loaded at design time.
  if (HasState(csDesigning)) return false;
  loading_ = true;
  TSkinReader reader;
  // Rewound every time, so the same stream can be loaded again.
  skinStream_->SetPosition(0);
  if (!reader.LoadFromStream(*skinStream_)) return false;
  TQuickIni ini;
  TMemoryStream entry;
  std::string iniName;
  // When no entry is found, the INI stays empty and every key falls back to its default.
  if (reader.FindEntry(".ini", entry, iniName)) {
    entry.SetPosition(0);
    ini.Parse(entry);
  }
  try {
    ReadSections(reader, ini);
  } catch (const Exception&) {
    // Out of resources while making the pictures: the skin is not used.
    return false;
  }
  return true;
}

void TSkinData::ReadSections(const TSkinReader& reader, const TQuickIni& ini)
{
  // The section list is read once and shared by the passes that scan section names.
  Load load{*this, reader, ini};
  TStringList sections;
  ini.ReadSections(sections);
  skinName_ = ini.ReadString("TitlebarSkin", "SkinName", "");
  // The order matters. Colours must come before the passes that default text colours to
  // ButtonText. Elements must come before ComboStrip, which rewrites the SunkEdge and ComboButton
  // pictures. ComboArrow needs the Style 2 that ComboStrip sets, and Toolbar samples the top
  // border loaded by FrameParts.
  load.FrameParts();
  load.Colours();
  load.ExtraAndCustomColours(sections);
  load.CaptionButtons(sections);
  load.Buttons();
  load.Title();
  load.Elements();
  load.ComboStrip();
  load.ComboArrow();
  load.Toolbar();
  SetFaceBrush();
  loading_ = false;
}
