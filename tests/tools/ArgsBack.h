// The tests' side of the args_back tool: where it is, and what it wrote back.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

namespace kestr::test {

inline std::wstring ArgsBackTool()
{
  return UnixToWinPath(KESTR_BINARY_DIR "/tests/args_back.exe");
}

// The arguments the copy of the tool at exe was given on its first run
// since its ".args" file was deleted, its own name first; none when it has
// not run.
inline std::vector<std::wstring> ArgsWrittenBack(const std::wstring& exe)
{
  const std::string bytes = ReadFileBytes(exe + L".args");
  std::wstring all(bytes.size() / sizeof(wchar_t), L'\0');
  bytes.copy(reinterpret_cast<char*>(all.data()), all.size() * sizeof(wchar_t));
  std::vector<std::wstring> args;
  for (size_t from = 0, end; (end = all.find(L'\0', from)) != std::wstring::npos; from = end + 1)
    args.push_back(all.substr(from, end - from));
  return args;
}

}  // namespace kestr::test
