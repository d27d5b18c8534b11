#include "platform/FolderFiles.h"

#include "platform/Win.h"

namespace {

std::wstring UpperCase(std::wstring text)
{
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// A name the listing can speak for: one plain long name. Wildcards, streams
// and names the file system trims are asked of it directly.
bool PlainName(const std::wstring& name)
{
  if (name.empty() || name == L"." || name == L"..") return false;
  if (name.find_first_of(L"*?<>\":|") != std::wstring::npos) return false;
  const wchar_t last = name.back();
  return last != L'.' && last != L' ';
}

}  // namespace

bool FileSizeOnDisk(const std::wstring& path, int64_t& size)
{
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool TFolderFiles::FileSize(const std::wstring& path, int64_t& size)
{
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return FileSizeOnDisk(path, size);
  const std::wstring name = path.substr(cut + 1);
  if (!PlainName(name)) return FileSizeOnDisk(path, size);
  // Names mostly come folder after folder: the last one is looked up once.
  const std::wstring_view folder(path.data(), cut + 1);
  if (!last_ || folder != lastFolder_) {
    lastFolder_.assign(folder);
    last_ = &ListingOf(lastFolder_);
  }
  const Listing& listing = *last_;
  if (listing.complete && !listing.names.count(UpperCase(name))) return false;
  // Present (the file system gives the size of the moment) or not known.
  return FileSizeOnDisk(path, size);
}

const TFolderFiles::Listing& TFolderFiles::ListingOf(const std::wstring& folder)
{
  const std::wstring key = UpperCase(folder);
  auto found = folders_.find(key);
  if (found != folders_.end()) return found->second;
  Listing& listing = folders_[key];
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder that is not there holds no files; any other failure leaves
    // the names to be asked one by one.
    const DWORD error = GetLastError();
    listing.complete = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return listing;
  }
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    listing.names.insert(UpperCase(entry.cFileName));
    // A file may be named by its short name too.
    if (entry.cAlternateFileName[0]) listing.names.insert(UpperCase(entry.cAlternateFileName));
  } while (FindNextFileW(search, &entry));
  listing.complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  ++listed_;
  return listing;
}
