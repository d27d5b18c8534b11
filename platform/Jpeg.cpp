/*
 * Decodes JPEG bytes into a 24-bit bitmap and encodes a bitmap back, keeping both the compressed
 * bytes and the decoded bitmap. Loading decodes at once and keeps the bytes only if decoding
 * succeeds; changing pixels through Bitmap or assigning a bitmap drops the bytes, and saving then
 * compresses again at the current quality. libjpeg failures return through setjmp and longjmp as a
 * message, which the class turns into EInvalidGraphic.
 */
#include "platform/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace {

// Enough for any photo the program shows, far below what would exhaust memory.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the setjmp of the call in progress. Only C data live between
// that setjmp and the jump.
struct ErrorManager {
  // Must stay the first member: libjpeg holds a pointer to it, and OnError casts that pointer back
  // to the whole ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info)
{
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  // Resumes at the setjmp in DecodeJpeg or EncodeJpeg, which then returns this message.
  std::longjmp(err->jump, 1);
}

void OnOutput(j_common_ptr) {}  // warnings (a damaged but readable image) are not printed

struct Decompressor {
  jpeg_decompress_struct info;
  ErrorManager err;
  // volatile because it is set after setjmp and read by the destructor after a longjmp, when a
  // non-volatile value could be stale.
  volatile bool created = false;
  Decompressor()
  {
    std::memset(&info, 0, sizeof info);
    std::memset(&err, 0, sizeof err);
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.output_message = OnOutput;
  }
  ~Decompressor()
  {
    if (created) jpeg_destroy_decompress(&info);
  }
};

struct Compressor {
  jpeg_compress_struct info;
  ErrorManager err;
  volatile bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Compressor()
  {
    std::memset(&info, 0, sizeof info);
    std::memset(&err, 0, sizeof err);
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.output_message = OnOutput;
  }
  ~Compressor()
  {
    if (created) jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

struct Pixels {
  int width = 0;
  int height = 0;
  bool grayscale = false;
  std::vector<uint8_t> bgr;  // top-down rows of width * 3 bytes
  std::vector<uint8_t> row;  // one CMYK row
};

// Empty on success, else libjpeg's message.
std::string DecodeJpeg(const std::vector<uint8_t>& data, Pixels& px)
{
  Decompressor d;
  // After an error the jump lands here with the message filled in; returning runs ~Decompressor,
  // which destroys the libjpeg state if it was created.
  if (setjmp(d.err.jump)) return d.err.message;
  jpeg_create_decompress(&d.info);
  d.created = true;
  jpeg_mem_src(&d.info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d.info, TRUE);
  // Checked on the header, before jpeg_start_decompress and any buffer: 8192 x 8192 is exactly
  // 2^26 = 67,108,864 pixels and passes, while 8193 x 8192 fails.
  if (uint64_t(d.info.image_width) * d.info.image_height > kMaxPixels) return "Image too large";
  px.grayscale = d.info.jpeg_color_space == JCS_GRAYSCALE;
  bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  // CMYK and YCCK come out as four-channel rows converted below; every other colour space is
  // decoded straight into the BGR rows.
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&d.info);
  px.width = static_cast<int>(d.info.output_width);
  px.height = static_cast<int>(d.info.output_height);
  px.bgr.assign(size_t(px.width) * px.height * 3, 0);
  if (cmyk) px.row.resize(size_t(px.width) * 4);
  bool inverted = d.info.saw_Adobe_marker;  // Adobe writes CMYK inverted
  while (d.info.output_scanline < d.info.output_height) {
    // Taken before the read, which advances output_scanline.
    uint8_t* out = &px.bgr[size_t(d.info.output_scanline) * px.width * 3];
    JSAMPROW rows[1] = {cmyk ? px.row.data() : out};
    jpeg_read_scanlines(&d.info, rows, 1);
    if (!cmyk) continue;
    for (int x = 0; x < px.width; ++x) {
      int c = px.row[x * 4], m = px.row[x * 4 + 1], y = px.row[x * 4 + 2], k = px.row[x * 4 + 3];
      // Without the Adobe marker the channels are complemented first, so in both cases 255 means
      // no ink.
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      // Each colour is its channel scaled by K: (c, m, y, k) = (255, 0, 255, 255) gives blue 255,
      // green 0, red 255, and k = 0 gives black whatever the rest.
      out[x * 3] = static_cast<uint8_t>(y * k / 255);
      out[x * 3 + 1] = static_cast<uint8_t>(m * k / 255);
      out[x * 3 + 2] = static_cast<uint8_t>(c * k / 255);
    }
  }
  jpeg_finish_decompress(&d.info);
  return std::string();
}

// Empty on success, else libjpeg's message.
std::string EncodeJpeg(TBitmap& bitmap, int quality, std::vector<uint8_t>& out)
{
  Compressor c;
  int width = bitmap.Width(), height = bitmap.Height();
  if (setjmp(c.err.jump)) return c.err.message;
  jpeg_create_compress(&c.info);
  c.created = true;
  jpeg_mem_dest(&c.info, &c.buffer, &c.size);
  c.info.image_width = static_cast<JDIMENSION>(width);
  c.info.image_height = static_cast<JDIMENSION>(height);
  // Rows are handed over as the bitmap's own scanlines, so the bitmap must be 24 bits per pixel;
  // Compress makes a 24-bit copy when it is not.
  c.info.input_components = 3;
  c.info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c.info);
  jpeg_set_quality(&c.info, quality, TRUE);
  jpeg_start_compress(&c.info, TRUE);
  while (c.info.next_scanline < c.info.image_height) {
    JSAMPROW rows[1] = {static_cast<JSAMPROW>(bitmap.ScanLine(static_cast<int>(c.info.next_scanline)))};
    jpeg_write_scanlines(&c.info, rows, 1);
  }
  jpeg_finish_compress(&c.info);
  out.assign(c.buffer, c.buffer + c.size);
  return std::string();
}

std::wstring Describe(const std::string& libjpegMessage)
{
  return L"JPEG image is not valid: " + StringToWide(libjpegMessage, CP_ACP);
}

}  // namespace

TJPEGImage::TJPEGImage() = default;

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Decode(const std::vector<uint8_t>& data)
{
  Pixels px;
  std::string error = DecodeJpeg(data, px);
  if (!error.empty()) throw EInvalidGraphic(Describe(error));
  auto bitmap = std::make_unique<TBitmap>(px.width, px.height, pf24bit);
  // Copied row by row because the bitmap's scanlines may be padded, while px.bgr rows are exactly
  // width * 3 bytes.
  for (int y = 0; y < px.height; ++y)
    std::memcpy(bitmap->ScanLine(y), &px.bgr[size_t(y) * px.width * 3], size_t(px.width) * 3);
  // Replaced only after a successful decode, so a bad image leaves the previous one intact.
  bitmap_ = std::move(bitmap);
  grayscale_ = px.grayscale;
}

void TJPEGImage::LoadFromStream(TStream& stream)
{
  int64_t n = stream.Size() - stream.Position();
  // Anything above 2^30 bytes (1 GiB) is rejected before allocating.
  if (n < 0 || n > (int64_t(1) << 30)) throw EInvalidGraphic(L"JPEG image is not valid");
  std::vector<uint8_t> data(static_cast<size_t>(n));
  stream.ReadBuffer(data.data(), n);
  Decode(data);
  // Kept as the save data, so SaveToStream writes these bytes rather than recompressing.
  data_ = std::move(data);
  Changed();
}

void TJPEGImage::Compress()
{
  if (Empty()) {
    data_.clear();
    return;
  }
  TBitmap* source = bitmap_.get();
  TBitmap copy;
  if (source->PixelFormat() != pf24bit) {
    copy.Assign(source);
    copy.SetPixelFormat(pf24bit);
    source = &copy;
  }
  std::vector<uint8_t> out;
  std::string error = EncodeJpeg(*source, quality_, out);
  if (!error.empty()) throw EInvalidGraphic(Describe(error));
  data_ = std::move(out);
}

void TJPEGImage::SaveToStream(TStream& stream)
{
  // Compresses lazily; an empty image still has no data afterwards, so nothing is written.
  if (data_.empty()) Compress();
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TJPEGImage::SetCompressionQuality(int quality)
{
  // Out-of-range values are pinned, not rejected: 0 becomes 1 and 150 becomes 100.
  quality = std::clamp(quality, 1, 100);
  if (quality == quality_) return;
  quality_ = quality;
  // Data loaded stay as they are; a bitmap assigned compresses at the new quality.
}

TBitmap* TJPEGImage::Bitmap()
{
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>(0, 0, pf24bit);
  // Changing the pixels through here makes the compressed data stale.
  data_.clear();
  return bitmap_.get();
}

void TJPEGImage::Draw(TCanvas& canvas, const RECT& rect)
{
  if (!Empty()) bitmap_->Draw(canvas, rect);
}

void TJPEGImage::Assign(TPersistent* source)
{
  if (!source) {
    data_.clear();
    bitmap_.reset();
    Changed();
    return;
  }
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    if (j == this) return;
    data_ = j->data_;
    quality_ = j->quality_;
    grayscale_ = j->grayscale_;
    // Always a fresh bitmap, left empty when the source has none, so the two images never share
    // pixels.
    bitmap_ = std::make_unique<TBitmap>();
    if (j->bitmap_) bitmap_->Assign(j->bitmap_.get());
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(b);
    bitmap->SetPixelFormat(pf24bit);
    bitmap_ = std::move(bitmap);
    // With no compressed data, the next save compresses this bitmap at this image's quality.
    data_.clear();
    grayscale_ = false;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest)
{
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    if (bitmap_)
      b->Assign(bitmap_.get());
    else
      b->Assign(nullptr);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TJPEGImage::ReadData(TStream& stream)
{
  uint32_t size = 0;
  stream.ReadBuffer(&size, 4);
  // The stored size must fit in what is left of the stream, so a corrupt size fails before
  // allocating.
  if (size > stream.Size() - stream.Position()) throw EInvalidGraphic(L"JPEG image is not valid");
  std::vector<uint8_t> data(size);
  stream.ReadBuffer(data.data(), size);
  Decode(data);
  data_ = std::move(data);
  Changed();
}

void TJPEGImage::WriteData(TStream& stream)
{
  if (data_.empty()) Compress();
  uint32_t size = static_cast<uint32_t>(data_.size());
  stream.WriteBuffer(&size, 4);
  stream.WriteBuffer(data_.data(), size);
}
