/*
 * Creates a uniquely named folder under the system temp path and deletes it with everything in it
 * when the object goes away. The free functions read, write and check files.
 */
#include "tests/support/TempFolder.h"

#include "platform/Win.h"

#include <atomic>
#include <stdexcept>

namespace kestr::test {
namespace {

void RemoveTree(const std::wstring& path)
{
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // Clears the read-only attribute first, since DeleteFileW fails on read-only files.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  // Failures are ignored, so a file still open elsewhere can leave part of the tree behind without
  // an error.
  RemoveDirectoryW(path.c_str());
}

}  // namespace

TempFolder::TempFolder()
{
  // Process id, tick count and a counter shared by all objects make names differ between
  // processes, runs and objects. Up to 100 names are tried before it gives up.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n == 0 || n >= MAX_PATH) throw std::runtime_error("no temporary folder");
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::wstring(temp, n) + L"kestr-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++);
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
  RemoveTree(path_);
}

std::string ReadFileBytes(const std::wstring& path)
{
  // Sharing read, write and delete lets a file be read while another handle still has it open, as
  // long as that handle also allows sharing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  // A missing or unopenable file gives an empty string, the same as an empty file.
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a test file");
  DWORD put = 0;
  // WriteFile is skipped for empty content; put stays 0, which equals the size, so writing an
  // empty file succeeds.
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  if (!ok || put != bytes.size()) throw std::runtime_error("cannot write a test file");
}

bool PathExists(const std::wstring& path)
{
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace kestr::test
