#include "app/Native.h"

#include <objbase.h>
#include <shellapi.h>

#include "engine/CodePage.h"
#include "platform/SysUtils.h"
#include "widgets/UniForms.h"

namespace {

// Why the shell could not open a file, from what ShellExecute gave back
// (32 or less).
std::wstring ShellFailureCause(INT_PTR code)
{
  switch (code) {
    case 0:
    case SE_ERR_OOM:
      return L"系统内存或资源不足";
    case SE_ERR_FNF:
      return L"找不到该文件";
    case SE_ERR_PNF:
      return L"找不到该路径";
    case SE_ERR_ACCESSDENIED:
      return L"拒绝访问";
    case ERROR_BAD_FORMAT:
      return L"打开它的程序无效";
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      return L"没有与该文件类型关联的程序, 请先安装或指定一个打开它的程序";
    case SE_ERR_SHARE:
      return L"文件正被其他程序使用";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return L"打开它的程序没有响应";
    case SE_ERR_DLLNOTFOUND:
      return L"找不到打开它所需的组件";
  }
  return L"错误代码 " + std::to_wstring(code);
}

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
      // As the system's own shell does, the user learns which file did not
      // open and why (a file type no program is registered for, say).
      const auto result = reinterpret_cast<INT_PTR>(
          NativeShellExecute(nullptr, "open", FileName.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
      if (result <= 32) {
        const std::wstring text =
            L"无法打开 " + ControlsAsBlanks(AnsiToWideCP(FileName, 936)) + L"\r原因: " + ShellFailureCause(result);
        WideMessageBox(text.c_str(), L"打开失败", MB_ICONERROR);
      }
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
