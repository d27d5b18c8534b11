// The files of many names in few folders: each folder is listed once, so a
// name that is not there costs no question to the file system (under Wine
// every missing name is a search of its folder without regard to case).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// The size of a file (not a folder) on disk, asked of the file system for
// that one name; false when there is none.
bool FileSizeOnDisk(const std::wstring& path, int64_t& size);

// Answers as FileSizeOnDisk would, for files that do not change meanwhile:
// a name its folder's listing lacks is absent; a name it has, and any name
// the listing cannot speak for (a folder that cannot be listed, a short or
// odd name), is asked of the file system.
class TFolderFiles {
public:
  bool FileSize(const std::wstring& path, int64_t& size);
  // How many folders were listed (for tests).
  int ListedFolders() const { return listed_; }

private:
  struct Listing {
    bool complete = false;
    std::unordered_set<std::wstring> names;  // upper case
  };
  const Listing& ListingOf(const std::wstring& folder);

  std::unordered_map<std::wstring, Listing> folders_;  // by upper-case folder
  std::wstring lastFolder_;                            // as it was spelt
  const Listing* last_ = nullptr;
  int listed_ = 0;
};
