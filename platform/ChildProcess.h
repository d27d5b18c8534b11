// A process this program started, held through its own handles: it is
// waited for, read from and ended through them, never found again by name
// (another program's process may carry the same name) or by id (an id is
// given out again once its process has gone). The process runs in a job of
// its own, so that ending it also ends what it started in turn (a command
// interpreter's tool); nothing of the tree outlives the object.
#pragma once

#include "platform/Win.h"

#include <string>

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

  // Starts the command line (narrow text of the system code page, the
  // program found as CreateProcessA finds it); false when it cannot start.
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
