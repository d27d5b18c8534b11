// A process this program started, held through its own handles: it is
// waited for, read from and ended through them, never found again by name
// (another program's process may carry the same name) or by id (an id is
// given out again once its process has gone). The process runs in a job of
// its own, so that ending it also ends what it started in turn (a command
// interpreter's tool); nothing of the tree outlives the object.
#pragma once

#include "platform/Win.h"

#include <string>
#include <string_view>

// The longest command line a process can be started with, in UTF-16 units,
// its closing NUL not counted.
constexpr size_t MaxCommandLineLength = 32766;

// One argument of a command line, quoted so that the child's reading of its
// command line (by CommandLineToArgvW's rules) gives it back as it is: a
// double quote in it, and the backslashes before a double quote or before
// the closing quote, are escaped with backslashes. In UTF-16 every
// backslash unit is a backslash: no character carries one inside it, as
// double-byte characters of code page 936 do.
std::wstring QuotedArgument(std::wstring_view argument);
// Whether a command line reaches the child whole: it holds no NUL (the line
// would end there) and is not over MaxCommandLineLength.
bool PassesWhole(std::wstring_view commandLine);

class TChildProcess {
public:
  struct TStartInfo {
    WORD showMode = SW_HIDE;
    DWORD creationFlags = NORMAL_PRIORITY_CLASS;
    // The working folder (empty: this program's current one).
    std::string folder;
    // Standard output and standard error go into a pipe read by ReadOutput.
    bool captureOutput = false;
  };

  TChildProcess() = default;
  // Ends the process (and its tree) when it still runs.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts the command line (the program found as CreateProcessW finds
  // it); false when it cannot start or does not pass whole.
  bool Start(const std::wstring& commandLine, const TStartInfo& info);
  // The same for narrow text of the system code page, read as
  // CreateProcessA would read it.
  bool Start(const std::string& commandLine, const TStartInfo& info);
  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }

  // Whether the process has ended, waiting at most ms for it.
  bool Wait(DWORD ms);
  // The exit code; STILL_ACTIVE while it runs.
  DWORD ExitCode() const;
  // Ends the process and whatever it started, and waits a little for them
  // to let go of their files.
  void End(UINT exitCode = 1);

  enum class TRead { Data, Nothing, Closed };
  // What the process has written so far, at most max bytes, without
  // waiting: Data (chunk holds it), Nothing (no output yet) or Closed (no
  // writer is left).
  TRead ReadOutput(std::string& chunk, size_t max = 256);

private:
  void Close();

  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE job_ = nullptr;
  HANDLE readEnd_ = nullptr;
  DWORD id_ = 0;
};
