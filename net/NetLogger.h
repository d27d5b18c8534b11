// TNetLogger: the optional trace sink of sockets and HTTP clients. Lines go
// to an event, the debugger output and/or a file, as LogOptions say.
// Sockets and clients of several threads may share one logger.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Events.h"
#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/Sync.h"

enum TLogFileOption { lfoAppend, lfoOverwrite };

enum TLogOption : uint32_t {
  loDestEvent = 1 << 0,
  loDestFile = 1 << 1,
  loDestOutDebug = 1 << 2,
  loAddStamp = 1 << 3,
  loWsockErr = 1 << 4,
  loWsockInfo = 1 << 5,
  loWsockDump = 1 << 6,
  loSslErr = 1 << 7,
  loSslInfo = 1 << 8,
  loSslDump = 1 << 9,
  loProtSpecErr = 1 << 10,
  loProtSpecInfo = 1 << 11,
  loProtSpecDump = 1 << 12,
};
// A set of TLogOption bits.
using TLogOptions = uint32_t;

KESTR_EXCEPTION(ELoggerException, Exception);

using TNetLogEvent = Closure<void(TObject* sender, TLogOption logOption, const std::string& msg)>;

class TNetLogger : public TComponent {
  KESTR_CLASS(TNetLogger, TComponent)
public:
  explicit TNetLogger(TComponent* owner);
  ~TNetLogger() override;

  // Writes one trace line to every destination chosen. ELoggerException
  // "File name empty" when a file is wanted and no name is set.
  void WriteLog(TObject* sender, TLogOption logOption, const std::string& msg);

  TLogFileOption LogFileOption() const;
  void SetLogFileOption(TLogFileOption value);
  std::wstring LogFileName() const;
  // A different name (case aside) closes the open file; the next line
  // opens the new one.
  void SetLogFileName(const std::wstring& value);
  TLogOptions LogOptions() const;
  void SetLogOptions(TLogOptions value);
  void SetOnNetLogEvent(const TNetLogEvent& handler);

private:
  void OpenLogFile();

  mutable TCriticalSection lock_;
  TLogFileOption logFileOption_ = lfoAppend;
  std::wstring logFileName_;
  TLogOptions logOptions_ = 0;
  TNetLogEvent onNetLogEvent_;
  std::unique_ptr<TFileStream> file_;
};
