// Files of many names in few folders: the folder listing answers as one
// question per name would.
#include <gtest/gtest.h>

#include "platform/FolderFiles.h"
#include "platform/Win.h"
#include "tests/support/TempFolder.h"

using kestr::test::TempFolder;
using kestr::test::WriteFileBytes;

// Files in Chinese and mixed case, an empty one, a folder whose name looks like a file, and a
// subfolder.
TEST(FolderFiles, AnswersAsAQuestionPerNameWould)
{
  TempFolder folder;
  WriteFileBytes(folder / L"视频 00001.flv", "12345");
  WriteFileBytes(folder / L"Mixed Case.MP4", "1234567");
  WriteFileBytes(folder / L"part.flv.bc", "123");
  WriteFileBytes(folder / L"empty.flv", "");
  ASSERT_TRUE(CreateDirectoryW((folder / L"folder.flv").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder / L"sub").c_str(), nullptr));
  WriteFileBytes(folder / L"sub\\inner.f4v", "12");

  // Case variants, missing names, wildcards, a trailing dot, a stream suffix, a forward slash, an
  // empty name and a dot: each must answer as the direct question does.
  const std::wstring names[] = {
      L"视频 00001.flv",  L"视频 00001.mp4",    L"mixed case.mp4", L"MIXED CASE.mp4",  L"part.flv.bc",
      L"part.flv",        L"empty.flv",         L"folder.flv",     L"sub",             L"sub\\inner.f4v",
      L"sub/inner.f4v",   L"sub\\missing.f4v",  L"nofolder\\a.flv", L"视频 0000?.flv", L"*.flv",
      L"empty.flv.",      L"part.flv.bc:stream", L"",               L".",
  };
  TFolderFiles files;
  for (const std::wstring& name : names) {
    // The trace names each entry by its index in the array.
    SCOPED_TRACE(testing::Message() << "name #" << (&name - names));
    const std::wstring path = folder / name;
    int64_t expected = -1, answered = -1;
    // The direct per-name question is the reference: the folder listing must agree on whether the
    // file is there and on its size.
    const bool there = FileSizeOnDisk(path, expected);
    EXPECT_EQ(files.FileSize(path, answered), there);
    if (there) {
      EXPECT_EQ(answered, expected);
    }
  }
  int64_t size = 0;
  EXPECT_TRUE(files.FileSize(folder / L"Mixed Case.MP4", size));
  EXPECT_EQ(size, 7);
  EXPECT_FALSE(files.FileSize(folder / L"folder.flv", size));
  // A name without a folder is the current folder's: asked directly.
  EXPECT_FALSE(files.FileSize(L"no-such-file-here.flv", size));
}

// Six hundred misses in one folder and two hits must cost a single listing of that folder.
TEST(FolderFiles, ListsEachFolderOnce)
{
  TempFolder folder;
  WriteFileBytes(folder / L"a.flv", "1");
  TFolderFiles files;
  int64_t size = 0;
  for (int i = 0; i < 200; ++i) {
    const std::wstring base = folder / (L"视频 " + std::to_wstring(i));
    for (const wchar_t* ext : {L".flv", L".mp4", L".flv.bc"}) EXPECT_FALSE(files.FileSize(base + ext, size));
  }
  // The listing compares names regardless of case: A.FLV finds a.flv.
  EXPECT_TRUE(files.FileSize(folder.Path() + L"\\A.FLV", size));
  EXPECT_EQ(size, 1);
  // The same folder spelt in another case is the same folder.
  std::wstring upper = folder.Path();
  // The folder path is upper-cased in place, so the lookup must fold case in folder names as well.
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  EXPECT_TRUE(files.FileSize(upper + L"\\a.flv", size));
  EXPECT_EQ(files.ListedFolders(), 1);
}
