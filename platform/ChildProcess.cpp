#include "platform/ChildProcess.h"

#include <algorithm>
#include <vector>

#include "platform/SysUtils.h"

namespace {

// How long ending a process waits for it (and what it started) to go.
constexpr DWORD EndWaitMs = 2000;

void CloseIfOpen(HANDLE& handle)
{
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

// A job whose processes all end when its last handle closes.
HANDLE MakeJob()
{
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

}  // namespace

std::wstring QuotedArgument(std::wstring_view argument)
{
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  // Those before the closing quote are doubled too.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

bool PassesWhole(std::wstring_view commandLine)
{
  return commandLine.size() <= MaxCommandLineLength && commandLine.find(L'\0') == std::wstring_view::npos;
}

TChildProcess::~TChildProcess()
{
  if (process_ && !Wait(0)) End();
  Close();
}

void TChildProcess::Close()
{
  CloseIfOpen(readEnd_);
  CloseIfOpen(thread_);
  CloseIfOpen(process_);
  CloseIfOpen(job_);
  id_ = 0;
}

bool TChildProcess::Start(const std::string& commandLine, const TStartInfo& info)
{
  return Start(StringToWide(commandLine), info);
}

bool TChildProcess::Start(const std::wstring& commandLine, const TStartInfo& info)
{
  if (process_) {
    End();
    Close();
  }
  if (!PassesWhole(commandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HANDLE writeEnd = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = info.showMode;
  if (info.captureOutput) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&readEnd_, &writeEnd, &inheritable, 0)) return false;
    // Only the write end goes to the child.
    SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
  }
  // CreateProcessW may write into the line.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  const std::wstring folder = StringToWide(info.folder);
  PROCESS_INFORMATION started{};
  // Suspended until it is in its job: nothing it starts can escape the job.
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, info.creationFlags | CREATE_SUSPENDED,
                                 nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &started);
  // The child holds its own copy of the write end now; ours would keep the
  // pipe open after the child has gone.
  CloseIfOpen(writeEnd);
  if (!ok) {
    CloseIfOpen(readEnd_);
    return false;
  }
  process_ = started.hProcess;
  thread_ = started.hThread;
  id_ = started.dwProcessId;
  job_ = MakeJob();
  // Without a job (none to be had) the process alone is ended.
  if (job_ && !AssignProcessToJobObject(job_, process_)) CloseIfOpen(job_);
  ResumeThread(thread_);
  return true;
}

bool TChildProcess::Wait(DWORD ms)
{
  return !process_ || WaitForSingleObject(process_, ms) != WAIT_TIMEOUT;
}

DWORD TChildProcess::ExitCode() const
{
  DWORD code = 0;
  if (!process_ || !GetExitCodeProcess(process_, &code)) return 0;
  return code;
}

void TChildProcess::End(UINT exitCode)
{
  if (!process_) return;
  if (job_) TerminateJobObject(job_, exitCode);
  TerminateProcess(process_, exitCode);
  WaitForSingleObject(process_, EndWaitMs);
  // What it started goes too; until then it may still hold its files.
  const ULONGLONG until = GetTickCount64() + EndWaitMs;
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION tree{};
  while (job_ && GetTickCount64() < until &&
         QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &tree, sizeof tree, nullptr) &&
         tree.ActiveProcesses > 0)
    Sleep(10);
}

TChildProcess::TRead TChildProcess::ReadOutput(std::string& chunk, size_t max)
{
  chunk.clear();
  if (!readEnd_) return TRead::Closed;
  DWORD available = 0;
  if (!PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr)) return TRead::Closed;
  if (available == 0) return TRead::Nothing;
  chunk.resize(std::min<size_t>(available, max));
  DWORD got = 0;
  if (!ReadFile(readEnd_, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
    chunk.clear();
    return TRead::Closed;
  }
  chunk.resize(got);
  return got > 0 ? TRead::Data : TRead::Nothing;
}
