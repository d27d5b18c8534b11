/*
 * Keeps the installed main-window link in a file-scope pointer and falls back to a link that does
 * nothing; EndProgram runs the link's close steps before terminating the application.
 */
#include "app/MainWindowLink.h"

#include "platform/Win.h"

#include <objbase.h>
#include <shellapi.h>

#include <thread>

#include "platform/Application.h"
#include "platform/Forms.h"

namespace {

IMainWindowLink emptyLink;
IMainWindowLink* installed = nullptr;

}  // namespace

IMainWindowLink& MainWindowLink()
{
  return installed ? *installed : emptyLink;
}

void SetMainWindowLink(IMainWindowLink* link)
{
  installed = link;
}

void EndProgram()
{
  TProgramEnd ending;
  MainWindowLink().RunCloseSteps();
  Application->Terminate();
}

void IMainWindowLink::OpenInShell(const std::wstring& path)
{
  // The path is copied into the lambda because the detached thread may outlive the caller's
  // string.
  std::thread([path] {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(hr)) CoUninitialize();
  }).detach();
}
