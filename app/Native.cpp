#include "app/Native.h"

#include <objbase.h>
#include <shellapi.h>

#include "engine/CodePage.h"
#include "widgets/UniForms.h"

namespace {

HINSTANCE ShellExecuteNarrow(HWND owner, const char* verb, const char* file, const char* parameters,
                             const char* folder, int show)
{
  return ShellExecuteA(owner, verb, file, parameters, folder, show);
}

}  // namespace

TShellExecuteCall NativeShellExecute = ShellExecuteNarrow;

TNative::TNative(const std::string& fileName, const std::string& mode) : FileName(fileName), Mode(mode)
{
  SetFreeOnTerminate(true);
}

void TNative::Execute()
{
  // Shell extensions may need an apartment of their own.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  try {
    if (Mode != "path") {
      // What the shell says is not examined: there is no one to tell.
      NativeShellExecute(nullptr, "open", FileName.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else {
      const DWORD attributes = GetFileAttributesW(AnsiToWideCP(FileName, 936).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        const std::string parameters = "/e,/select," + FileName;
        NativeShellExecute(nullptr, "open", "Explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
      } else {
        WideMessageBox(L"文件暂不存在", L"打开文件所在的目录", MB_ICONINFORMATION);
      }
    }
  } catch (...) {
    // Nothing of a shell opening may end the program.
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

void OpenWithShell(const std::wstring& target)
{
  (new TNative(WideToAnsiCP(target, 936), ""))->Resume();
}

void SelectInExplorer(const std::wstring& file)
{
  (new TNative(WideToAnsiCP(file, 936), "path"))->Resume();
}
