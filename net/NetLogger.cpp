/*
 * Collects trace lines from any number of threads and sends each one to an event handler, the
 * debugger output and/or a file. All setters and WriteLog take the same critical section, so
 * options never change partway through a line and writes to the file never interleave. The file
 * opens on the first line meant for it and stays open until the name changes or the logger is
 * destroyed.
 */
#include "net/NetLogger.h"

#include <mutex>

TNetLogger::TNetLogger(TComponent* owner) : TComponent(owner) {}

TNetLogger::~TNetLogger()
{
  // Takes the lock so a writer on another thread cannot be holding the stream while it is closed.
  std::lock_guard guard(lock_);
  file_.reset();
}

TLogFileOption TNetLogger::LogFileOption() const
{
  std::lock_guard guard(lock_);
  return logFileOption_;
}

void TNetLogger::SetLogFileOption(TLogFileOption value)
{
  std::lock_guard guard(lock_);
  logFileOption_ = value;
}

std::wstring TNetLogger::LogFileName() const
{
  std::lock_guard guard(lock_);
  return logFileName_;
}

void TNetLogger::SetLogFileName(const std::wstring& value)
{
  std::lock_guard guard(lock_);
  // A name that matches the current one apart from case keeps the open file.
  if (SameText(value, logFileName_)) return;
  logFileName_ = value;
  file_.reset();
}

TLogOptions TNetLogger::LogOptions() const
{
  std::lock_guard guard(lock_);
  return logOptions_;
}

void TNetLogger::SetLogOptions(TLogOptions value)
{
  std::lock_guard guard(lock_);
  logOptions_ = value;
}

void TNetLogger::SetOnNetLogEvent(const TNetLogEvent& handler)
{
  std::lock_guard guard(lock_);
  onNetLogEvent_ = handler;
}

void TNetLogger::OpenLogFile()
{
  // Called only from WriteLog, with lock_ already held.
  if (file_) return;
  if (logFileName_.empty()) throw ELoggerException(L"File name empty");
  DWORD attributes = GetFileAttributesW(logFileName_.c_str());
  // Created (or emptied) first, then opened so that others can read the log
  // while it grows.
  if (attributes == INVALID_FILE_ATTRIBUTES || logFileOption_ == lfoOverwrite) TFileStream(logFileName_, fmCreate);
  file_ = std::make_unique<TFileStream>(logFileName_, fmOpenWrite | fmShareDenyWrite);
  // Writing starts at the end, so under lfoAppend earlier lines are kept.
  file_->Seek(0, soEnd);
}

void TNetLogger::WriteLog(TObject* sender, TLogOption logOption, const std::string& msg)
{
  std::lock_guard guard(lock_);
  // Lines that arrive while the owner is tearing the logger down are dropped.
  if (HasState(csDestroying)) return;
  std::string line = msg;
  if (logOptions_ & loAddStamp) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    // The stamp is local time, for example "09:05:03:007 " in front of the message.
    line = Format("%02u:%02u:%02u:%03u ", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds) + msg;
  }
  // The handler runs while lock_ is held, so its calls are serialized with every other writer.
  if ((logOptions_ & loDestEvent) && onNetLogEvent_) onNetLogEvent_(sender, logOption, line);
  if (logOptions_ & loDestOutDebug) OutputDebugStringA(line.c_str());
  if (logOptions_ & loDestFile) {
    OpenLogFile();
    // Only the file gets the CRLF; the event and debug output receive the line without it.
    line += "\r\n";
    file_->WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
  }
}
