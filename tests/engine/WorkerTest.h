// What every test of the download worker starts from and leaves behind: no
// tasks, the server settings as shipped, the worker's waits (a test may
// shorten them) given back at the end, and the worker's log lines kept
// (each begins with its task's title).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/Download.h"
#include "engine/ServerSettings.h"
#include "engine/Tasks.h"
#include "tests/support/Pump.h"

class WorkerTest : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    saved = DownloadTimings;
    SetServerSettings(TServerSettings());
    SetDownloadHost({[this](const std::wstring& text, int image) { log.emplace_back(text, image); }, nullptr});
  }
  void TearDown() override
  {
    SetDownloadHost({});
    DownloadTimings = saved;
    Tasks.Reset();
  }

  // Starts the task's worker as the scheduler does and waits for its end.
  void Download(int slot)
  {
    StartDownloadWorker(slot);
    ASSERT_TRUE(kestr::test::PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 90000));
  }

  // Whether the log holds the line about the task titled `whose`, with its
  // kind (the line's image).
  bool Logged(const std::wstring& text, int image = 3) const
  {
    for (const auto& line : log)
      if (line.first == whose + L": " + text && line.second == image) return true;
    return false;
  }
  // How many lines of the log hold the text.
  int LinesHolding(const std::wstring& text) const
  {
    int n = 0;
    for (const auto& line : log) n += line.first.find(text) != std::wstring::npos;
    return n;
  }

  TDownloadTimings saved;
  std::vector<std::pair<std::wstring, int>> log;
  // The title of the tasks whose lines Logged looks for.
  std::wstring whose = L"clip";
};
