// The program's icon: carried by the executables as their first icon, in
// the sizes Windows asks for, with alpha; shown by every form that has no
// icon of its own.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "tests/support/Owned.h"
#include "tests/support/TestServer.h"

using kestr::test::Owned;
using kestr::test::UnixToWinPath;

namespace {

#pragma pack(push, 2)
// One entry of an RT_GROUP_ICON directory; packing to 2 gives it the 14 bytes the resource uses,
// and a width of 0 stands for 256.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// EnumResourceNamesW callback: appends each numeric resource id, and all ones for a string name,
// so a string name never equals a numeric id; returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectNames(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
  reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(
      IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : ~ULONG_PTR{0});
  return TRUE;
}

// One image of the icon, as loaded at size x size: its pixels as
// 0xAARRGGBB, top row first.
std::vector<uint32_t> IconPixels(HMODULE module, int size)
{
  // Flags 0 with an explicit size makes LoadImageW choose the image of the group that best fits
  // that size.
  auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, size, size, 0));
  if (!icon) return {};
  ICONINFO info{};
  // GetIconInfo creates colour and mask bitmaps that the caller must delete, done below.
  GetIconInfo(icon, &info);
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  std::vector<uint32_t> pixels;
  // A colour bitmap of any other size leaves the result empty, which the caller's size check then
  // reports.
  if (bm.bmWidth == size && bm.bmHeight == size) {
    BITMAPINFO bi{};
    // The negative height asks for a top-down image, so row 0 is the top row; 32 bits with BI_RGB
    // give one 0xAARRGGBB word per pixel.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    pixels.resize(static_cast<size_t>(size) * size);
    HDC dc = GetDC(nullptr);
    // A failed read gives the same empty result as a wrong size.
    if (!GetDIBits(dc, info.hbmColor, 0, size, pixels.data(), &bi, DIB_RGB_COLORS)) pixels.clear();
    ReleaseDC(nullptr, dc);
  }
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  return pixels;
}

// Checks a module's icons: the program's group comes first, each of its images is square and
// 32-bit, the listed sizes are present, and sample pixels show the see-through corner, blue tile
// and white arrow at each size.
void ExpectTheProgramIcon(HMODULE module)
{
  std::vector<ULONG_PTR> names;
  EnumResourceNamesW(module, RT_GROUP_ICON, CollectNames, reinterpret_cast<LONG_PTR>(&names));
  ASSERT_FALSE(names.empty()) << "no icon at all";
  // The executable's icon in the shell is its first icon group, so the program's must lead.
  EXPECT_EQ(names.front(), ULONG_PTR(kProgramIconId)) << "the first icon is the program's";

  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kProgramIconId), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(group, nullptr);
  // The group starts with three WORDs (reserved, type, count); count sits at byte 4 and the
  // entries follow from byte 6.
  const WORD count = *reinterpret_cast<const WORD*>(group + 4);
  const auto* entries = reinterpret_cast<const GroupEntry*>(group + 6);
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    EXPECT_EQ(entries[i].bits, 32) << "image " << i;
    EXPECT_EQ(entries[i].width, entries[i].height) << "image " << i;
    sizes.push_back(entries[i].width ? entries[i].width : 256);
  }
  // Each size must be listed in the group and must also load as an exact image of that size.
  for (int size : {16, 20, 24, 32, 40, 48}) {
    SCOPED_TRACE(testing::Message() << size << " pixels");
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << "no image of this size";
    std::vector<uint32_t> px = IconPixels(module, size);
    ASSERT_EQ(px.size(), size_t(size) * size);
    // Maps points on a 16-unit grid to pixels, so one point hits the same feature at every size;
    // at 48, (2.5, 8.5) gives x = int(7.5) = 7 and y = int(25.5) = 25.
    auto at = [&](double x, double y) { return px[size_t(int(y * size / 16)) * size + size_t(int(x * size / 16))]; };
    const uint32_t corner = at(0, 0), tile = at(2.5, 8.5), arrow = at(8, 4.5);
    // Alpha is the top byte.
    EXPECT_EQ(corner >> 24, 0u) << "the corner is see-through";
    EXPECT_EQ(tile >> 24, 255u);
    // The low byte is blue and bits 16 to 23 are red, so the tile must be strongly blue and weakly
    // red.
    EXPECT_GT(tile & 0xFF, 180u) << std::hex << tile << ": the tile is blue";
    EXPECT_LT(tile >> 16 & 0xFF, 100u) << std::hex << tile;
    EXPECT_EQ(arrow, 0xFFFFFFFFu) << std::hex << arrow << ": the arrow is white";
  }
}

}  // namespace

TEST(ProgramIcon, TheExecutablesCarryItFirstInTheSizesWindowsAsksFor)
{
  {
    SCOPED_TRACE("kestr.exe");
    // Loaded as a data file so its resources can be read without running the program or resolving
    // its imports.
    HMODULE program = LoadLibraryExW(UnixToWinPath(KESTR_BINARY_DIR "/kestr.exe").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << GetLastError();
    ExpectTheProgramIcon(program);
    FreeLibrary(program);
  }
  SCOPED_TRACE("this test program");
  // GetModuleHandleW(nullptr) is the running test executable, which must carry the same icon.
  ExpectTheProgramIcon(GetModuleHandleW(nullptr));
}

TEST(ProgramIcon, AFormWithoutAnIconOfItsOwnShowsTheProgramsIcon)
{
  // The application holds separate large and small icon handles and puts both on its window's
  // class.
  HICON big = Application->Icon(), smallIcon = Application->SmallIcon();
  ASSERT_NE(big, nullptr);
  ASSERT_NE(smallIcon, nullptr);
  EXPECT_NE(big, smallIcon) << "each size has its own image";
  EXPECT_EQ(HICON(GetClassLongPtrW(Application->Handle(), GCLP_HICON)), big);
  EXPECT_EQ(HICON(GetClassLongPtrW(Application->Handle(), GCLP_HICONSM)), smallIcon);

  // The form is given no icon of its own, so it must answer with the application's handles.
  Owned<TForm> form(new TForm(nullptr));
  const HWND window = form->Handle();
  EXPECT_EQ(HICON(GetClassLongPtrW(window, GCLP_HICON)), big) << "the class icon";
  EXPECT_EQ(HICON(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), big);
  EXPECT_EQ(HICON(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), smallIcon);

  // An icon of its own replaces it; without it again, the program's is back.
  TIcon own;
  // CopyIcon gives an independent handle; icons from LoadIconW are shared by the system.
  own.SetHandle(CopyIcon(LoadIconW(nullptr, IDI_WARNING)));
  form->SetIcon(&own);
  const HICON shown = HICON(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
  EXPECT_NE(shown, smallIcon);
  EXPECT_EQ(shown, form->Icon()->Handle());
  TIcon none;
  // An empty TIcon counts as no icon.
  form->SetIcon(&none);
  EXPECT_EQ(HICON(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), smallIcon);
  EXPECT_EQ(HICON(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), big);
}
