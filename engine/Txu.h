// Txu: the thread that resolves one unresolved task through the parse
// service. It asks the service for the task's page, turns the reply into
// task records, places them in the slots reserved before the task, gives
// each its row in the downloading list and retires the unresolved task.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Threads.h"

class TUniListView;

// -1 while a parse thread works, else 0; the scheduler starts nothing while
// it is set.
extern std::atomic<int32_t> ParseBusy;

// What a parse thread changes in the main window (always through calls
// synchronised with the main thread). Set by the main window at start-up.
struct TParseHost {
  TUniListView* downloading = nullptr;  // the downloading list
  // Switches the scheduler, automatic-shutdown and progress timers.
  std::function<void(bool enabled)> enableTimers;
  // Adds a line to the message log (a parse whose results the list has no
  // room for).
  std::function<void(const std::wstring& text, int image)> addLogLine;
};
void SetParseHost(const TParseHost& host);

// The request for a page: the service root + "/interface/parsem-kestr2.php?url="
// + the page address, trimmed, in the narrow code page and percent-encoded.
std::string ParseServiceAddress(const std::wstring& pageUrl);

// Attempts of one parse: a failed fetch is tried again at once, unless its
// answer cannot change (one that can never do, a 404 or a 410).
inline constexpr int ParseFetchAttempts = 5;

class Txu : public TThread {
  KESTR_CLASS(Txu, TThread)
public:
  // Suspended, freeing itself when it ends; Resume starts it.
  explicit Txu(int slot);
  ~Txu() override;
  // Parse threads that exist (started or not, not yet freed).
  static int Running() { return running_.load(); }

protected:
  void Execute() override;

private:
  bool Splice(const std::string& reply);
  void MarkFailed();

  int slot_;
  TParseHost host_;
  static std::atomic<int> running_;
};
