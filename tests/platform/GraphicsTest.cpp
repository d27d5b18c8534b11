// Bitmaps, the canvas, pictures and their formats (BMP, ICO, JPEG), image lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/Filer.h"
#include "platform/ImageList.h"
#include "platform/Jpeg.h"
#include "platform/LayoutReader.h"
#include "tests/support/TestServer.h"

namespace {

// The pixel at (x, y) as a colour, read from the scan line.
TColor Px(TBitmap& b, int x, int y)
{
  // Below 24 bits a pixel does not hold one byte per channel, so it is read through the canvas.
  // Otherwise the scan line holds blue, green, red in that order, at 3 or 4 bytes per pixel: in a
  // 32-bit bitmap x = 2 starts at byte 8, and its fourth byte is ignored.
  if (b.BitsPerPixel() < 24) return b.Canvas()->Pixel(x, y);
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  int n = b.BitsPerPixel() / 8;
  return RGB(row[x * n + 2], row[x * n + 1], row[x * n]);
}

// Writes blue, green, red into the scan line the same way Px reads them. Every caller here passes
// a 24- or 32-bit bitmap.
void SetPx(TBitmap& b, int x, int y, TColor c)
{
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  int n = b.BitsPerPixel() / 8;
  row[x * n] = GetBValue(c), row[x * n + 1] = GetGValue(c), row[x * n + 2] = GetRValue(c);
}

// Which pixels of a bitmap have the colour, as rows of '#' and '.'.
std::string Picture(TBitmap& b, TColor c)
{
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    // Only an exact colour match counts, so a blended or rounded pixel shows as '.'. A 2 x 2
    // bitmap whose top-left pixel alone has the colour gives "#.\n..\n".
    for (int x = 0; x < b.Width(); ++x) s += Px(b, x, y) == c ? '#' : '.';
    s += '\n';
  }
  return s;
}

// True when each of red, green and blue differs by at most tolerance. The lossy JPEG checks below
// use 12.
bool Near(TColor a, TColor b, int tolerance)
{
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::wstring TempFile(const wchar_t* name)
{
  // Joins a directory from MakeTempDir, turned into a Windows path, to the name with a backslash.
  return kestr::test::UnixToWinPath(kestr::test::MakeTempDir()) + L"\\" + name;
}

}  // namespace

TEST(Bitmap, FillsLinesAndFramesArePixelExactIn24And32Bits)
{
  // Runs once for each of the two depths whose pixels Px and SetPx reach directly through scan
  // lines.
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format == pf24bit ? "24 bits" : "32 bits");
    TBitmap b(8, 6, format);
    EXPECT_EQ(b.BitsPerPixel(), format == pf24bit ? 24 : 32);
    EXPECT_EQ(Picture(b, clWhite), "########\n########\n########\n########\n########\n########\n")
        << "new pixels are white";
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clRed);
    // A RECT excludes its right and bottom edges, so this fills x 1 to 3 and y 1 to 2.
    c->FillRect(RECT{1, 1, 4, 3});
    c->Pen()->SetColor(clBlue);
    c->MoveTo(0, 5);
    c->LineTo(7, 5);  // the end point is not drawn
    c->MoveTo(7, 0);
    // Column 7 is drawn from row 0 to row 4. Row 5 stopped at x 6 in the line before, so (7, 5)
    // stays white.
    c->LineTo(7, 5);
    c->Brush()->SetColor(clLime);
    // FrameRect draws in the brush colour, not the pen colour. Its one-pixel border covers x 4 to
    // 6 and y 0 to 3, so it leaves the blue column alone.
    c->FrameRect(RECT{4, 0, 7, 4});
    EXPECT_EQ(Picture(b, clRed), "........\n.###....\n.###....\n........\n........\n........\n");
    EXPECT_EQ(Picture(b, clBlue), ".......#\n.......#\n.......#\n.......#\n.......#\n#######.\n");
    EXPECT_EQ(Picture(b, clLime), "....###.\n....#.#.\n....#.#.\n....###.\n........\n........\n");

    // Pixels written through the scan lines are what GDI sees, and back.
    SetPx(b, 0, 0, RGB(1, 2, 3));
    EXPECT_EQ(c->Pixel(0, 0), RGB(1, 2, 3));
    c->SetPixel(2, 4, RGB(10, 20, 30));
    EXPECT_EQ(Px(b, 2, 4), RGB(10, 20, 30));
    // Valid rows run from 0 to Height() - 1, here 0 to 5.
    EXPECT_THROW(b.ScanLine(6), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  }
}

TEST(Bitmap, SizeAndFormatChangesKeepThePixels)
{
  TBitmap b(4, 4, pf32bit);
  SetPx(b, 1, 1, clRed);
  SetPx(b, 3, 3, clBlue);
  // Shrinking to 6 x 2 keeps the top-left pixels and drops the blue one at (3, 3). The new columns
  // 4 and 5 come in white, so only the red pixel is not white.
  b.SetSize(6, 2);
  EXPECT_EQ(Picture(b, clRed), "......\n.#....\n");
  EXPECT_EQ(Picture(b, clWhite), "######\n#.####\n");
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(Px(b, 1, 1), clRed);
  b.SetPixelFormat(pf16bit);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(Px(b, 1, 1), clRed) << "pure colours survive 5-6-5";

  // Width and height set one after the other, as layouts and callers do.
  TBitmap c;
  // After SetWidth alone the height is still zero. The checks below show that the later SetHeight
  // keeps the width of 5.
  c.SetWidth(5);
  c.SetHeight(3);
  EXPECT_EQ(c.Width(), 5);
  EXPECT_EQ(c.Height(), 3);
  EXPECT_FALSE(c.Empty());

  TBitmap copy;
  // Assign takes b as it is now, after the format changes above, so the copy is 24-bit.
  copy.Assign(&b);
  EXPECT_EQ(copy.PixelFormat(), pf24bit);
  EXPECT_EQ(Px(copy, 1, 1), clRed);
  SetPx(copy, 1, 1, clLime);
  EXPECT_EQ(Px(b, 1, 1), clRed) << "a copy, not shared pixels";
}

TEST(Bitmap, BmpRoundTripInEveryFormat)
{
  // Each listed format is saved as BMP and read back, the paletted and 16-bit ones included.
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TBitmap b(13, 5, format);  // an odd width exercises the row padding
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clBlack);
    c->FillRect(RECT{2, 1, 9, 4});
    TMemoryStream s;
    b.SaveToStream(s);
    // The position goes back to 0 so that the load starts at the header just written.
    s.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.PixelFormat(), format);
    ASSERT_EQ(back.Width(), 13);
    ASSERT_EQ(back.Height(), 5);
    // Both sides are turned into 24-bit bitmaps before comparing, so paletted formats are compared
    // by colour rather than by palette index.
    TBitmap a24, b24;
    a24.Assign(&b);
    a24.SetPixelFormat(pf24bit);
    b24.Assign(&back);
    b24.SetPixelFormat(pf24bit);
    EXPECT_EQ(Picture(b24, clBlack), Picture(a24, clBlack));
    // The fill covers x 2 to 8 and y 1 to 3 of the 13 x 5 bitmap, and the rest stays white.
    EXPECT_EQ(Picture(b24, clBlack), ".............\n..#######....\n..#######....\n..#######....\n.............\n");
  }
}

TEST(Bitmap, ReadsBottomUpTopDownAndRunLengthFilesAndRefusesBrokenOnes)
{
  // A 3 x 2 bottom-up 8-bit BMP, then the same pixels run-length encoded.
  auto bmp = [](int32_t height, uint32_t compression, std::vector<uint8_t> pixels) {
    // A 14-byte file header, a 40-byte BITMAPINFOHEADER and two 4-byte palette entries come first,
    // so pixel data start at offset 62.
    std::vector<uint8_t> f(14 + 40 + 8);
    uint32_t off = 14 + 40 + 8, size = off + static_cast<uint32_t>(pixels.size());
    f[0] = 'B', f[1] = 'M';
    std::memcpy(&f[2], &size, 4);
    std::memcpy(&f[10], &off, 4);
    // The fields in order are: header size, width 3, the given height (negative means top-down),
    // one plane, 8 bits, the compression, image size 0, two resolutions of 0, two palette colours
    // used, and 0 important colours.
    BITMAPINFOHEADER h{sizeof h, 3, height, 1, 8, compression, 0, 0, 0, 2, 0};
    std::memcpy(&f[14], &h, 40);
    const uint8_t palette[8] = {0, 0, 0, 0, 0, 0, 255, 0};  // black, red
    std::memcpy(&f[54], palette, 8);
    f.resize(off + pixels.size());
    if (!pixels.empty()) std::memcpy(&f[off], pixels.data(), pixels.size());
    return f;
  };
  auto load = [](const std::vector<uint8_t>& file, TBitmap& b) {
    TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    s.SetPosition(0);
    b.LoadFromStream(s);
  };
  const std::string expected = "#..\n.##\n";  // red pixels, top row first
  TBitmap b;
  // Each 3-byte row is padded to 4 bytes. The first row, 0 1 1, is the bottom row ".##", and 1 0 0
  // is the top row "#..".
  load(bmp(2, BI_RGB, {0, 1, 1, 0, 1, 0, 0, 0}), b);  // the bottom row comes first
  EXPECT_EQ(Picture(b, clRed), expected);
  // A negative height stores the top row first, so the same two rows appear in the opposite order.
  load(bmp(-2, BI_RGB, {1, 0, 0, 0, 0, 1, 1, 0}), b);
  EXPECT_EQ(Picture(b, clRed), expected);
  // RLE8 pairs give a count and then a palette index. Here 1 black and 2 red make the bottom row,
  // and 0 0 ends that line. Then 1 red and 2 black make the top row, and 0 1 ends the bitmap.
  load(bmp(2, BI_RLE8, {1, 0, 2, 1, 0, 0, 1, 1, 2, 0, 0, 1}), b);
  EXPECT_EQ(Picture(b, clRed), expected);
  // Decoding keeps the 8-bit paletted format rather than expanding it.
  EXPECT_EQ(b.PixelFormat(), pf8bit);

  // In order, the broken files are: no bytes, a header cut short, one row of pixels for a height
  // of 2, a height of 0, and the unknown compression code 7.
  std::vector<std::vector<uint8_t>> broken = {
      {},
      {'B', 'M', 0, 0},
      bmp(2, BI_RGB, {0, 1, 1, 0}),  // rows missing
      bmp(0, BI_RGB, {}),
      bmp(2, 7, {0, 1, 1, 0, 1, 0, 0, 0}),
  };
  broken.back()[14 + 14] = 8;
  for (auto& file : broken) EXPECT_THROW(load(file, b), EInvalidGraphic);
  // b still holds the image from the run-length file, so every throw happened before b would have
  // been replaced.
  EXPECT_EQ(Picture(b, clRed), expected) << "a failed load changes nothing";
}

TEST(Canvas, BrushCopyTransparentDrawAndText)
{
  TBitmap glyph(3, 2, pf24bit);
  SetPx(glyph, 0, 0, clOlive);
  SetPx(glyph, 1, 0, clRed);
  SetPx(glyph, 2, 1, clOlive);

  TBitmap target(3, 2, pf32bit);
  target.Canvas()->Brush()->SetColor(clBlue);
  // BrushCopy copies the glyph but paints its olive pixels in the brush colour. The two olive
  // pixels become blue, the red one stays red, and the untouched white pixels stay white.
  target.Canvas()->BrushCopy(RECT{0, 0, 3, 2}, &glyph, RECT{0, 0, 3, 2}, clOlive);
  EXPECT_EQ(Picture(target, clBlue), "#..\n..#\n");
  EXPECT_EQ(Px(target, 1, 0), clRed);
  EXPECT_EQ(Px(target, 0, 1), clWhite);

  TBitmap back(3, 2, pf32bit);
  back.Canvas()->Brush()->SetColor(clLime);
  back.Canvas()->FillRect(RECT{0, 0, 3, 2});
  // With Transparent on, Draw skips pixels of TransparentColor, so the lime background shows at
  // those two places.
  glyph.SetTransparent(true);
  glyph.SetTransparentColor(clOlive);
  back.Canvas()->Draw(0, 0, &glyph);
  EXPECT_EQ(Picture(back, clLime), "#..\n..#\n");
  EXPECT_EQ(Px(back, 1, 0), clRed);

  // Stretched into a larger rectangle.
  glyph.SetTransparent(false);
  TBitmap big(6, 4, pf24bit);
  // Scaling 3 x 2 to 6 x 4 doubles each pixel, so the red pixel at (1, 0) covers x 2 to 3 and y 0
  // to 1.
  big.Canvas()->StretchDraw(RECT{0, 0, 6, 4}, &glyph);
  EXPECT_EQ(Picture(big, clRed), "..##..\n..##..\n......\n......\n");

  // A pattern brush repeats its bitmap.
  TBitmap pattern(8, 8, pf24bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPx(pattern, x, y, (x + y) % 2 ? clBlack : clWhite);
  TBitmap tiled(4, 3, pf32bit);
  tiled.Canvas()->Brush()->SetBitmap(&pattern);
  tiled.Canvas()->FillRect(RECT{0, 0, 4, 3});
  // The pattern is aligned to the bitmap origin, so (1, 0) is black and each row is shifted by
  // one.
  EXPECT_EQ(Picture(tiled, clBlack), ".#.#\n#.#.\n.#.#\n");

  TBitmap text(60, 20, pf24bit);
  TCanvas* c = text.Canvas();
  c->Font()->SetColor(clRed);
  // A negative height asks GDI for a character height in pixels.
  c->Font()->SetHeight(-14);
  SIZE small = c->TextExtent(L"中文 Ab");
  EXPECT_GT(small.cx, 0);
  // bsClear draws the text without filling its background, so only glyph pixels change from white.
  c->Brush()->SetStyle(bsClear);
  c->TextOut(2, 2, L"中文 Ab");
  int red = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) red += Px(text, x, y) == clRed;
  // Only pixels exactly in the font colour are counted. More than 10 shows that text was drawn,
  // without depending on the font's shape.
  EXPECT_GT(red, 10);
  c->Font()->SetHeight(-28);
  EXPECT_GT(c->TextExtent(L"中文 Ab").cx, small.cx) << "a changed font is selected again";
}

TEST(Colors, SystemColorsAndNames)
{
  // A system colour is resolved through GetSysColor, and a plain RGB value passes through
  // unchanged.
  EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  // A system colour carries its COLOR_ index in the low byte and is negative as a signed value,
  // which keeps it apart from any RGB value.
  EXPECT_EQ(clBtnFace & 0xFF, COLOR_BTNFACE);
  EXPECT_LT(clBtnFace, 0);
  EXPECT_EQ(ColorToString(clBtnFace), L"clBtnFace");
  // A colour with no name is written as '$' followed by eight hex digits.
  EXPECT_EQ(ColorToString(0x123456), L"$00123456");
  EXPECT_EQ(StringToColor(L"clWindowText"), clWindowText);
  EXPECT_EQ(StringToColor(L"$000000FF"), clRed);
  // The hex form of a system colour, with FF in the high byte and the index in the low byte,
  // parses back to the named constant.
  EXPECT_EQ(StringToColor(L"$FF00000F"), clBtnFace);
  EXPECT_THROW(StringToColor(L"clNoSuch"), EConvertError);
}

TEST(Jpeg, EncodedAndDecodedBackWithTheRightSizeAndNearColours)
{
  const TColor quarter[4] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200), RGB(220, 220, 60)};
  TBitmap source(48, 32, pf24bit);
  for (int i = 0; i < 4; ++i) {
    source.Canvas()->Brush()->SetColor(quarter[i]);
    // Quadrant i is column i % 2 and row i / 2 of 24 x 16 cells. For i = 3 that is x 24 to 47 and
    // y 16 to 31.
    source.Canvas()->FillRect(RECT{(i % 2) * 24, (i / 2) * 16, (i % 2) * 24 + 24, (i / 2) * 16 + 16});
  }
  TJPEGImage jpeg;
  jpeg.Assign(&source);
  jpeg.SetCompressionQuality(95);
  TMemoryStream data;
  jpeg.SaveToStream(data);
  ASSERT_GT(data.Size(), 100);
  auto* bytes = static_cast<uint8_t*>(data.Memory());
  // 0xFF 0xD8 is the JPEG start-of-image marker.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);

  // Through a file and the picture's registered "jpg" format.
  std::wstring file = TempFile(L"photo.jpg");
  data.SaveToFile(file);
  TPicture picture;
  picture.LoadFromFile(file);
  // The picture chooses TJPEGImage from the file extension.
  ASSERT_TRUE(picture.Graphic() && picture.Graphic()->Is<TJPEGImage>());
  EXPECT_EQ(picture.Width(), 48);
  EXPECT_EQ(picture.Height(), 32);
  TBitmap decoded;
  decoded.Assign(picture.Graphic());
  EXPECT_EQ(decoded.PixelFormat(), pf24bit);
  for (int i = 0; i < 4; ++i) {
    // Samples the centre of each quadrant, away from the borders between different colours.
    TColor c = Px(decoded, (i % 2) * 24 + 12, (i / 2) * 16 + 8);
    EXPECT_TRUE(Near(c, quarter[i], 12)) << i << ": " << std::hex << c;
  }

  // "jpeg" too, and drawn like any picture.
  std::wstring other = TempFile(L"photo.JPEG");
  data.SaveToFile(other);
  // The upper-case .JPEG extension resolves as well.
  picture.LoadFromFile(other);
  TBitmap canvas(48, 32, pf32bit);
  canvas.Canvas()->Draw(0, 0, picture.Graphic());
  // (36, 24) is the centre of quadrant 3.
  EXPECT_TRUE(Near(Px(canvas, 36, 24), quarter[3], 12));

  // Data that are not a JPEG image, or are cut short at the header.
  TJPEGImage bad;
  TMemoryStream junk;
  junk.WriteBuffer("not a jpeg", 10);
  junk.SetPosition(0);
  try {
    bad.LoadFromStream(junk);
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(e.Message().rfind(L"JPEG image is not valid: ", 0), 0u) << e.Message();
  }
  TMemoryStream cut;
  // Only the first 20 bytes are kept, so the data end inside the headers.
  cut.WriteBuffer(data.Memory(), 20);
  cut.SetPosition(0);
  EXPECT_THROW(bad.LoadFromStream(cut), EInvalidGraphic);
  // The failed loads leave the image without a picture.
  EXPECT_TRUE(bad.Empty());
}

TEST(Picture, LoadsByExtensionIconsAndBitmaps)
{
  // An icon made here, saved as .ico, and loaded back by its extension.
  TBitmap color(16, 16, pf24bit), mask(16, 16, pf1bit);
  color.Canvas()->Brush()->SetColor(clRed);
  color.Canvas()->FillRect(RECT{0, 0, 16, 16});
  mask.Canvas()->Brush()->SetColor(clBlack);
  mask.Canvas()->FillRect(RECT{0, 0, 16, 16});
  // The fields are: an icon rather than a cursor, a hotspot at 0, 0, then the mask and colour
  // bitmaps. An all-black AND mask makes every pixel opaque, so the icon shows solid red.
  ICONINFO info{TRUE, 0, 0, mask.Handle(), color.Handle()};
  TIcon icon;
  icon.SetHandle(CreateIconIndirect(&info));
  ASSERT_TRUE(icon.Handle());
  EXPECT_EQ(icon.Width(), 16);
  std::wstring icoFile = TempFile(L"red.ico");
  icon.SaveToFile(icoFile);

  TPicture picture;
  picture.LoadFromFile(icoFile);
  ASSERT_TRUE(picture.Graphic() && picture.Graphic()->Is<TIcon>());
  picture.Icon()->SetSize(16, 16);
  EXPECT_EQ(picture.Width(), 16);
  TBitmap drawn(16, 16, pf32bit);
  drawn.Canvas()->Draw(0, 0, picture.Graphic());
  // Drawing goes through the TIcon loaded from the .ico file, so both mask and colour came back
  // from disk.
  EXPECT_EQ(Px(drawn, 8, 8), clRed);

  std::wstring bmpFile = TempFile(L"red.bmp");
  color.SaveToFile(bmpFile);
  // Loading a .bmp file replaces the icon with a TBitmap.
  picture.LoadFromFile(bmpFile);
  ASSERT_TRUE(picture.Graphic()->Is<TBitmap>());
  EXPECT_EQ(Px(*picture.Bitmap(), 3, 3), clRed);

  try {
    // No file named x.gif is ever written, and the error names the extension.
    picture.LoadFromFile(TempFile(L"x.gif"));
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), L"Unknown picture file extension (.gif)");
  }
  EXPECT_TRUE(picture.Graphic()->Is<TBitmap>()) << "the picture keeps what it had";
}

namespace {

// Publishes a picture, a bitmap and a font through getters with no setter, so reading a layout
// fills the member objects those getters return.
class TImageHolder : public TComponent {
  KESTR_CLASS(TImageHolder, TComponent)
public:
  static void Publish(TPublisher<TImageHolder>& p)
  {
    p.Property(L"Picture", &TImageHolder::GetPicture, nullptr);
    p.Property(L"Glyph", &TImageHolder::GetGlyph, nullptr);
    p.Property(L"Font", &TImageHolder::GetFont, nullptr);
  }
  using TComponent::TComponent;
  TPicture* GetPicture() { return &picture; }
  TBitmap* GetGlyph() { return &glyph; }
  TFont* GetFont() { return &font; }
  TPicture picture;
  TBitmap glyph;
  TFont font;
};
RegisterComponentClass<TImageHolder> registerHolder;

}  // namespace

TEST(Picture, StoredInLayoutsAsData)
{
  TImageHolder source(nullptr);
  // The format is set first and then the size, so the 3 x 2 bitmap is 24-bit from the start.
  source.glyph.SetPixelFormat(pf24bit);
  source.glyph.SetSize(3, 2);
  SetPx(source.glyph, 2, 1, clRed);
  TJPEGImage jpeg;
  jpeg.Assign(&source.glyph);
  // The picture holds a JPEG made from the glyph, so the stored layout has to keep the graphic's
  // class as well as its data.
  source.picture.SetGraphic(&jpeg);
  source.font.SetName(L"Arial");
  source.font.SetStyle({fsBold, fsItalic});
  source.font.SetColor(clBtnText);

  TMemoryStream stored;
  TWriter(stored).WriteRootComponent(&source);
  stored.SetPosition(0);
  // The binary stored form is turned into layout text, which is checked and then read back.
  std::wstring text = ObjectBinaryToText(stored);
  EXPECT_NE(text.find(L"Font.Style = [fsBold, fsItalic]"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"Font.Color = clBtnText"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"Glyph.Data = {"), std::wstring::npos) << text;

  TImageHolder copy(nullptr);
  ReadComponentText(text, &copy);
  EXPECT_EQ(copy.font.Name(), L"Arial");
  EXPECT_EQ(copy.font.Style(), (TFontStyles{fsBold, fsItalic}));
  ASSERT_EQ(copy.glyph.Width(), 3);
  EXPECT_EQ(copy.glyph.PixelFormat(), pf24bit);
  // Only (2, 1) was set red, and both the format and the pixel survive the text round trip.
  EXPECT_EQ(Picture(copy.glyph, clRed), "...\n..#\n");
  ASSERT_TRUE(copy.picture.Graphic() && copy.picture.Graphic()->Is<TJPEGImage>());
  EXPECT_EQ(copy.picture.Width(), 3);
}

TEST(ImageList, MaskedStripsDrawTransparentlyAndGreyedWhenDisabled)
{
  // Two 4 x 2 images side by side; fuchsia is transparent.
  TBitmap strip(8, 2, pf24bit);
  strip.Canvas()->Brush()->SetColor(clFuchsia);
  strip.Canvas()->FillRect(RECT{0, 0, 8, 2});
  SetPx(strip, 1, 0, clRed);
  SetPx(strip, 6, 1, clBlue);

  TImageList list(nullptr);
  // The image size is set before anything is added, because it decides how the strip is cut.
  list.SetSize(4, 2);
  // The 8 x 2 strip is cut into two 4 x 2 images, and the return value is the index of the first
  // image added.
  EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Px(strip, 0, 0), clFuchsia) << "the caller's bitmap is left alone";

  TBitmap target(8, 2, pf32bit);
  target.Canvas()->Brush()->SetColor(clLime);
  target.Canvas()->FillRect(RECT{0, 0, 8, 2});
  // Image 0 goes at x 0 and image 1 at x 4. Fuchsia pixels leave the lime background showing.
  list.Draw(target.Canvas(), 0, 0, 0);
  list.Draw(target.Canvas(), 4, 0, 1);
  EXPECT_EQ(Picture(target, clLime), "#.######\n######.#\n");
  EXPECT_EQ(Px(target, 1, 0), clRed);
  EXPECT_EQ(Px(target, 6, 1), clBlue);

  TBitmap disabled(4, 2, pf32bit);
  disabled.Canvas()->Brush()->SetColor(clLime);
  disabled.Canvas()->FillRect(RECT{0, 0, 4, 2});
  // Passing false draws the disabled look: masked pixels stay transparent and the rest are drawn
  // grey.
  list.Draw(disabled.Canvas(), 0, 0, 0, false);
  EXPECT_EQ(Picture(disabled, clLime), "#.##\n####\n");
  TColor grey = Px(disabled, 1, 0);
  EXPECT_TRUE(GetRValue(grey) == GetGValue(grey) && GetGValue(grey) == GetBValue(grey)) << std::hex << grey;

  TBitmap image;
  // Masked areas come out white, not fuchsia.
  list.GetBitmap(1, &image);
  EXPECT_EQ(Picture(image, clBlue), "....\n..#.\n");
  EXPECT_EQ(Px(image, 0, 0), clWhite);
  // Valid indexes run from 0 to Count() - 1, here 0 and 1.
  EXPECT_THROW(list.GetBitmap(2, &image), EInvalidOperation);

  TIcon icon;
  list.GetIcon(0, &icon);
  EXPECT_EQ(icon.Width(), 4);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
}
