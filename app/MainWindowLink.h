// What the smaller windows need of the main window: its task lists, its
// timers, its automatic-shutdown switch, its proxy panel and the shell. The main window
// installs itself with SetMainWindowLink; until it does (and in tests that
// install their own) the calls below reach a link that has nothing.
#pragma once

#include <string>

class TUniListView;

class IMainWindowLink {
public:
  virtual ~IMainWindowLink() = default;

  // The downloaded list (UniListView2) and the trash (UniListView3).
  virtual TUniListView* DownloadedList() { return nullptr; }
  virtual TUniListView* TrashList() { return nullptr; }
  // Whether the downloaded tab ("已下载") is the active one.
  virtual bool DownloadedTabActive() { return false; }
  // Switches Timer1..Timer8 off and gives the ones that were on (bit n - 1
  // for Timer n), for RestoreTimers.
  virtual unsigned StopTimers() { return 0; }
  // Switches on again the timers StopTimers stopped, and only those: a
  // one-shot timer that has run stays off.
  virtual void RestoreTimers(unsigned /*stopped*/) {}
  // Unticks "下载完毕自动关机" (UniCheckBox1).
  virtual void UncheckAutoShutdown() {}
  // Ticks it again: the check starts a countdown anew once all downloads
  // are done.
  virtual void RecheckAutoShutdown() {}
  // Whether a task of the downloading list waits, downloads or is parsed.
  virtual bool DownloadsUnderway() { return false; }
  // What closing the main window saves (settings, paused tasks, the task
  // list), once and without asking: for the roads that end the program
  // without closing the window.
  virtual void RunCloseSteps() {}
  // The proxy panel's four edits, its SOCKS5 switch and its "禁用代理"
  // switch (which enables or disables the edits as a click does).
  virtual void SetProxyPanel(const std::wstring& /*host*/, const std::wstring& /*port*/,
                             const std::wstring& /*username*/, const std::wstring& /*password*/, bool /*socks5*/,
                             bool /*disabled*/)
  {
  }
  // Ticks or unticks the panel's "禁用代理" switch (as a click does).
  virtual void SetProxyPanelDisabled(bool /*disabled*/) {}
  // Opens a file, folder or page with the shell on a thread of its own, so
  // that no shell call blocks the windows.
  virtual void OpenInShell(const std::wstring& path);
};

// Never nil: the installed link, or one that has nothing.
IMainWindowLink& MainWindowLink();
// nil restores the empty link.
void SetMainWindowLink(IMainWindowLink* link);
// Ends the program after the main window's close steps.
void EndProgram();
