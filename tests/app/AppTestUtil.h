// A stand-in for the main window as the smaller windows see it, task rows
// and the forms the tests make.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainWindowLink.h"
#include "engine/Tasks.h"
#include "platform/Forms.h"
#include "tests/support/TestServer.h"
#include "widgets/UniListView.h"
#include "tests/support/Owned.h"

namespace kestr::test {


// The stand-in console tool (tests/tools/fake_tool), by its Windows path.
inline std::wstring StandInTool()
{
  return UnixToWinPath(KESTR_BINARY_DIR "/tests/fake_tool.exe");
}

// Reads form class F from its layout.
template <typename F>
Owned<F> MakeForm()
{
  return Owned<F>(TCustomForm::Create<F>(nullptr));
}

// The main window's lists, tab, timers, shutdown switch and proxy panel.
class FakeMainWindow : public IMainWindowLink {
public:
  FakeMainWindow() : form(new TForm(nullptr))
  {
    form->SetBounds(0, 0, 400, 300);
    downloaded = new TUniListView(form.get());
    downloaded->SetParent(form.get());
    trash = new TUniListView(form.get());
    trash->SetParent(form.get());
    for (TUniListView* list : {downloaded, trash}) list->SetMultiSelect(true);
    SetMainWindowLink(this);
  }
  ~FakeMainWindow() override { SetMainWindowLink(nullptr); }

  TUniListView* DownloadedList() override { return downloaded; }
  TUniListView* TrashList() override { return trash; }
  bool DownloadedTabActive() override { return downloadedTab; }
  void SetTimersEnabled(bool on) override { timerSwitches.push_back(on); }
  void UncheckAutoShutdown() override { ++autoShutdownUnchecks; }
  void SetProxyPanel(const std::wstring& host, const std::wstring& port, const std::wstring& username,
                     const std::wstring& password, bool socks5) override
  {
    panel = {host, port, username, password, socks5 ? L"true" : L"false"};
  }

  // A row of list naming slot in its hidden column.
  static TUniListItem* AddRow(TUniListView* list, int slot, bool selected = false)
  {
    TUniListItem* row = list->Items()->Add();
    row->SetCaption(std::to_wstring(slot));
    for (int i = 1; i < TaskRowSlotColumn; ++i) row->SubItems()->Add(L"");
    row->SubItems()->Add(std::to_wstring(slot));
    row->SetSelected(selected);
    return row;
  }

  Owned<TForm> form;
  TUniListView* downloaded = nullptr;
  TUniListView* trash = nullptr;
  bool downloadedTab = false;
  std::vector<bool> timerSwitches;
  int autoShutdownUnchecks = 0;
  std::vector<std::wstring> panel;
};

}  // namespace kestr::test
