// A fresh folder in the Windows temporary folder for one test, removed with
// everything in it when the object goes away.
#pragma once

#include <string>

namespace kestr::test {

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path, without a trailing backslash.
  const std::wstring& Path() const { return path_; }
  // Path() + "\" + name.
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
  std::wstring path_;
};

// Whole-file helpers on Windows paths; ReadFileBytes gives "" for a missing file.
std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool PathExists(const std::wstring& path);

}  // namespace kestr::test
