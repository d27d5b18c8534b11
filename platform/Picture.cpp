// TIcon (the .ico format) and TPicture with its registered file formats.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Filer.h"
#include "platform/Graphics.h"
#include "platform/Jpeg.h"

namespace {

[[noreturn]] void BadIcon()
{
  throw EInvalidGraphic(L"Icon image is not valid");
}

// Little-endian reads; p[3] is widened to uint32_t before the 24-bit shift so a top bit set cannot
// overflow the promoted int.
uint16_t U16(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct IconEntry {
  int width, height, bits;
  uint32_t size, offset;
};

// The images of .ico data; EInvalidGraphic when the directory is broken.
std::vector<IconEntry> IconEntries(const std::vector<uint8_t>& d)
{
  // Rejects data shorter than the 6-byte header or whose first two words are not 0 and 1.
  if (d.size() < 6 || U16(&d[0]) != 0 || U16(&d[2]) != 1) BadIcon();
  size_t count = U16(&d[4]);
  // Each directory entry is 16 bytes after the header; three images need at least 6 + 48 = 54
  // bytes.
  if (count == 0 || 6 + count * 16 > d.size()) BadIcon();
  std::vector<IconEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &d[6 + i * 16];
    // A width or height byte of 0 stands for 256. Bits come from byte 6, size from byte 8 and
    // offset from byte 12.
    IconEntry entry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, U16(e + 6), U32(e + 8), U32(e + 12)};
    // The offset is checked first, so size > d.size() - offset cannot wrap and the image lies
    // wholly inside the data.
    if (entry.size < 40 || entry.offset > d.size() || entry.size > d.size() - entry.offset) BadIcon();
    entries.push_back(entry);
  }
  return entries;
}

std::wstring LowerExtension(std::wstring_view ext)
{
  // Strips one leading dot and lowercases, so ".BMP" and "bmp" match the same entry.
  if (!ext.empty() && ext[0] == L'.') ext.remove_prefix(1);
  return LowerCase(ext);
}

struct FormatEntry {
  std::wstring extension;
  std::wstring description;
  const TClassInfo* graphicClass;
  TPicture::TGraphicFactory factory;
};

// Process-wide list of file formats, built on first use from four built-in entries. Every access
// goes through the mutex.
struct Formats {
  std::mutex lock;
  std::vector<FormatEntry> list;

  static Formats& Get()
  {
    static Formats formats;
    return formats;
  }

  Formats()
  {
    auto bitmap = []() -> TGraphic* { return new TBitmap; };
    auto icon = []() -> TGraphic* { return new TIcon; };
    auto jpeg = []() -> TGraphic* { return new TJPEGImage; };
    list = {{L"bmp", L"Bitmaps", &TBitmap::StaticClassInfo(), bitmap},
            {L"ico", L"Icons", &TIcon::StaticClassInfo(), icon},
            {L"jpg", L"JPEG Image File", &TJPEGImage::StaticClassInfo(), jpeg},
            {L"jpeg", L"JPEG Image File", &TJPEGImage::StaticClassInfo(), jpeg}};
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TIcon

TIcon::TIcon() : requestedWidth_(GetSystemMetrics(SM_CXICON)), requestedHeight_(GetSystemMetrics(SM_CYICON))
{
  // The requested size above starts at the system's standard icon size.
  transparent_ = true;
}

TIcon::~TIcon()
{
  if (handle_) DestroyIcon(handle_);
}

int TIcon::Width() const
{
  return width_;
}

int TIcon::Height() const
{
  return height_;
}

// Builds the handle lazily from the stored .ico data. It takes the image closest to the requested
// size by summed width and height differences, preferring more bits on a tie. Example: for 32x32
// with 16x16, 32x32 8-bit and 32x32 32-bit images, the 32-bit one wins with score 0. The width and
// height are set only once creation succeeds.
void TIcon::MakeHandle()
{
  if (handle_ || data_.empty()) return;
  std::vector<IconEntry> entries = IconEntries(data_);
  const IconEntry* best = nullptr;
  int bestScore = 0;
  for (const IconEntry& e : entries) {
    int score = std::abs(e.width - requestedWidth_) + std::abs(e.height - requestedHeight_);
    if (!best || score < bestScore || (score == bestScore && e.bits > best->bits)) best = &e, bestScore = score;
  }
  handle_ = CreateIconFromResourceEx(const_cast<uint8_t*>(&data_[best->offset]), best->size, TRUE, 0x00030000,
                                     best->width, best->height, LR_DEFAULTCOLOR);
  if (!handle_) BadIcon();
  width_ = best->width;
  height_ = best->height;
}

HICON TIcon::Handle()
{
  MakeHandle();
  return handle_;
}

// Takes ownership of icon and drops any stored data, so the handle becomes the only source. The
// size comes from the colour bitmap or, for a monochrome icon, half the mask height, since its
// mask stacks two halves.
void TIcon::SetHandle(HICON icon)
{
  if (handle_ && handle_ != icon) DestroyIcon(handle_);
  handle_ = icon;
  data_.clear();
  width_ = height_ = 0;
  ICONINFO info{};
  if (icon && GetIconInfo(icon, &info)) {
    BITMAP bm{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm)) {
      width_ = bm.bmWidth, height_ = bm.bmHeight;
    } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bm, &bm)) {
      width_ = bm.bmWidth, height_ = bm.bmHeight / 2;
    }
    // GetIconInfo hands back new bitmaps that the caller must delete.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  Changed();
}

// Builds the handle first so an icon holding only data still yields one. The caller then owns it,
// and the icon is left empty without firing Changed.
HICON TIcon::ReleaseHandle()
{
  MakeHandle();
  HICON h = handle_;
  handle_ = nullptr;
  data_.clear();
  width_ = height_ = 0;
  return h;
}

void TIcon::SetSize(int width, int height)
{
  requestedWidth_ = width;
  requestedHeight_ = height;
  // Only icons built from data are rebuilt at the new size; a handle given through SetHandle keeps
  // its images.
  if (!data_.empty()) {
    if (handle_) DestroyIcon(handle_);
    handle_ = nullptr;
    MakeHandle();
    Changed();
  }
}

void TIcon::Assign(TPersistent* source)
{
  if (!source) {
    SetHandle(nullptr);
    return;
  }
  if (auto* i = dynamic_cast<TIcon*>(source)) {
    // Self-assignment must stop here, since destroying the handle would lose the only copy.
    if (i == this) return;
    if (handle_) DestroyIcon(handle_);
    handle_ = nullptr;
    data_ = i->data_;
    requestedWidth_ = i->requestedWidth_;
    requestedHeight_ = i->requestedHeight_;
    width_ = i->width_;
    height_ = i->height_;
    // A source holding only a handle is duplicated with CopyIcon so each icon destroys its own.
    if (data_.empty() && i->handle_) handle_ = CopyIcon(i->handle_);
    MakeHandle();
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TIcon::LoadFromStream(TStream& stream)
{
  int64_t n = stream.Size() - stream.Position();
  // Accepts at most 1 << 28 bytes (256 MiB) of remaining stream.
  if (n < 6 || n > (int64_t(1) << 28)) BadIcon();
  std::vector<uint8_t> data(static_cast<size_t>(n));
  stream.ReadBuffer(data.data(), n);
  IconEntries(data);  // checks the directory before anything changes
  // The old data and handle are kept until MakeHandle succeeds; on any failure they are restored,
  // so a bad image leaves the icon unchanged.
  HICON old = handle_;
  std::vector<uint8_t> oldData;
  oldData.swap(data_);
  handle_ = nullptr;
  data_ = std::move(data);
  try {
    MakeHandle();
  } catch (...) {
    data_ = std::move(oldData);
    handle_ = old;
    throw;
  }
  if (old) DestroyIcon(old);
  Changed();
}

void TIcon::SaveToStream(TStream& stream)
{
  // Data loaded from a stream is written back byte for byte; an empty icon writes nothing.
  if (!data_.empty()) {
    stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
    return;
  }
  if (!handle_) return;
  ICONINFO info{};
  if (!GetIconInfo(handle_, &info)) BadIcon();
  // Without data, rebuilds one 32-bit image from the handle.
  int w = width_, h = height_;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  // Four bytes a pixel: a 32x32 icon needs 4096 bytes.
  std::vector<uint8_t> color(static_cast<size_t>(w) * h * 4);
  HDC screen = GetDC(nullptr);
  if (info.hbmColor) {
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(h), color.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
  }
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } monoInfo{};
  monoInfo.header = header;
  monoInfo.header.biBitCount = 1;
  // A monochrome icon's mask bitmap holds both halves, so twice the height is read.
  monoInfo.header.biHeight = info.hbmColor ? h : h * 2;
  // Mask rows are rounded up to whole 4-byte words: a width of 20 gives 4 bytes a row, and a width
  // of 33 gives 8.
  int maskStride = (w + 31) / 32 * 4;
  std::vector<uint8_t> mask(static_cast<size_t>(maskStride) * h * 2);
  GetDIBits(screen, info.hbmMask, 0, static_cast<UINT>(monoInfo.header.biHeight), mask.data(),
            reinterpret_cast<BITMAPINFO*>(&monoInfo), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  mask.resize(static_cast<size_t>(maskStride) * h);  // a colour icon's mask; a monochrome one's AND half
  if (!info.hbmColor) std::fill(color.begin(), color.end(), 0);

  // The image header in an .ico counts colour and mask rows together, so its height is twice the
  // icon's.
  header.biHeight = h * 2;
  header.biSizeImage = static_cast<DWORD>(color.size() + mask.size());
  // Example for 32x32: 4096 colour plus 128 mask bytes gives an image of 4224 bytes, 4264 with the
  // header.
  uint32_t bytes = sizeof header + header.biSizeImage;
  uint8_t dir[6] = {0, 0, 1, 0, 1, 0};
  // Sizes of 256 or more are written as 0, which IconEntries reads back as 256.
  uint8_t entry[16] = {
      static_cast<uint8_t>(w >= 256 ? 0 : w), static_cast<uint8_t>(h >= 256 ? 0 : h), 0, 0, 1, 0, 32, 0};
  // 22 is the 6-byte header plus the one 16-byte entry, so the image follows them directly.
  uint32_t offset = 22;
  // Written in the machine's byte order, little-endian on Windows, as U32 reads it.
  std::memcpy(entry + 8, &bytes, 4);
  std::memcpy(entry + 12, &offset, 4);
  stream.WriteBuffer(dir, 6);
  stream.WriteBuffer(entry, 16);
  stream.WriteBuffer(&header, sizeof header);
  stream.WriteBuffer(color.data(), static_cast<int64_t>(color.size()));
  stream.WriteBuffer(mask.data(), static_cast<int64_t>(mask.size()));
}

void TIcon::Draw(TCanvas& canvas, const RECT& rect)
{
  HICON icon = Handle();
  if (!icon) return;
  // Stretches the icon to the whole rectangle; Handle builds it from data when needed.
  DrawIconEx(canvas.Handle(), rect.left, rect.top, icon, rect.right - rect.left, rect.bottom - rect.top, 0, nullptr,
             DI_NORMAL);
}

// ---------------------------------------------------------------------------
// TPicture

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const std::wstring& extension, const std::wstring& description,
                                  const TClassInfo& graphicClass, TGraphicFactory factory)
{
  Formats& f = Formats::Get();
  std::lock_guard guard(f.lock);
  std::wstring ext = LowerExtension(extension);
  // Any earlier entry with the same lowercased extension is replaced, and the new one goes at the
  // end.
  f.list.erase(std::remove_if(f.list.begin(), f.list.end(), [&](const FormatEntry& e) { return e.extension == ext; }),
               f.list.end());
  f.list.push_back(FormatEntry{ext, description, &graphicClass, factory});
}

void TPicture::UnregisterGraphicClass(const TClassInfo& graphicClass)
{
  Formats& f = Formats::Get();
  std::lock_guard guard(f.lock);
  // Removes every extension of the class, so unregistering TJPEGImage drops both jpg and jpeg.
  f.list.erase(std::remove_if(f.list.begin(), f.list.end(),
                              [&](const FormatEntry& e) { return e.graphicClass == &graphicClass; }),
               f.list.end());
}

TGraphic* TPicture::CreateGraphicForExtension(std::wstring_view extension)
{
  Formats& f = Formats::Get();
  std::lock_guard guard(f.lock);
  std::wstring ext = LowerExtension(extension);
  for (const FormatEntry& e : f.list)
    if (e.extension == ext) return e.factory();
  return nullptr;
}

TGraphic* TPicture::CreateGraphicOfClass(std::wstring_view className)
{
  Formats& f = Formats::Get();
  std::lock_guard guard(f.lock);
  for (const FormatEntry& e : f.list)
    if (SameText(e.graphicClass->name, className)) return e.factory();
  return nullptr;
}

void TPicture::Changed()
{
  if (OnChange) OnChange(this);
}

void TPicture::GraphicChanged(TObject*)
{
  Changed();
}

// Stores a copy made through the registered class of the same name, so the caller keeps ownership
// of graphic. An unregistered class raises. Passing the current graphic does nothing.
void TPicture::SetGraphic(TGraphic* graphic)
{
  if (graphic == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (graphic) {
    copy.reset(CreateGraphicOfClass(graphic->ClassName()));
    if (!copy) throw EInvalidGraphic(L"Unknown picture class " + graphic->ClassName());
    copy->Assign(graphic);
    copy->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  }
  // The copy is complete before the old graphic is replaced, so a failed Assign leaves the picture
  // unchanged.
  graphic_ = std::move(copy);
  Changed();
}

TBitmap* TPicture::Bitmap()
{
  // Any graphic of another class is thrown away for an empty bitmap.
  if (!graphic_ || !graphic_->Is<TBitmap>()) {
    graphic_ = std::make_unique<TBitmap>();
    graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
    Changed();
  }
  return static_cast<TBitmap*>(graphic_.get());
}

TIcon* TPicture::Icon()
{
  // As in Bitmap: a graphic of another class is replaced by an empty icon.
  if (!graphic_ || !graphic_->Is<TIcon>()) {
    graphic_ = std::make_unique<TIcon>();
    graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
    Changed();
  }
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::wstring& fileName)
{
  size_t dot = fileName.find_last_of(L'.');
  size_t slash = fileName.find_last_of(L"\\/");
  // The extension counts only when the last dot follows the last separator, so "C:\\a.b\\file"
  // gives an empty extension and raises for "(.)".
  std::wstring ext =
      dot == std::wstring::npos || (slash != std::wstring::npos && slash > dot) ? L"" : fileName.substr(dot + 1);
  std::unique_ptr<TGraphic> graphic(CreateGraphicForExtension(ext));
  if (!graphic) throw EInvalidGraphic(L"Unknown picture file extension (." + ext + L")");
  graphic->LoadFromFile(fileName);
  graphic->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  // The graphic replaces the old one only after it has loaded.
  graphic_ = std::move(graphic);
  Changed();
}

void TPicture::SaveToFile(const std::wstring& fileName)
{
  // With no graphic, no file is written.
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(TPersistent* source)
{
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

void TPicture::DefineProperties(TFiler& filer)
{
  // The Data property is stored only for a graphic that is not empty.
  filer.DefineBinaryProperty(
      L"Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
      graphic_ && !graphic_->Empty());
}

// The layout is one length byte, the UTF-8 class name, then the graphic's own data; an empty name
// clears the picture.
void TPicture::ReadData(TStream& stream)
{
  uint8_t len = 0;
  stream.ReadBuffer(&len, 1);
  std::string name(len, '\0');
  stream.ReadBuffer(name.data(), len);
  if (name.empty()) {
    SetGraphic(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> graphic(CreateGraphicOfClass(StringToWide(name, CP_UTF8)));
  if (!graphic) throw EInvalidGraphic(L"Unknown picture class " + StringToWide(name, CP_UTF8));
  graphic->ReadData(stream);
  graphic->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  graphic_ = std::move(graphic);
  Changed();
}

void TPicture::WriteData(TStream& stream)
{
  // With no graphic, only a zero length byte is written, which ReadData reads back as clearing.
  std::string name = graphic_ ? WideToString(graphic_->ClassName(), CP_UTF8) : std::string();
  uint8_t len = static_cast<uint8_t>(name.size());
  stream.WriteBuffer(&len, 1);
  stream.WriteBuffer(name.data(), len);
  if (graphic_) graphic_->WriteData(stream);
}
