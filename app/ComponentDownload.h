// The auxiliary tools the program drives but does not carry (converter,
// merge tools, stand-alone merger and converter, updater, RTMP tool): fetched
// from the maker's update folder when missing or of the wrong size, then
// opened by the main window's tool commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/DownloadFile.h"
#include "engine/HttpText.h"

class THttpClient;
class TCustomForm;
class TCustomListView;

// DownloadFile (engine/DownloadFile.h) with the progress shown in the
// component dialog; main thread.
bool DownloadFileWithProgress(const std::wstring& url, const std::wstring& fileName, const std::string& agent = {},
                              TTextFetchResult* why = nullptr);

// The client of the running DownloadFileWithProgress (nil when none runs)
// and the bytes it has received. Main thread.
extern THttpClient* ComponentHttpClient;
extern int64_t ComponentBytesDone;

// Where the tools live: the data folder's "kestr\" (the simple converter's
// ffmpeg.exe and ffmpegx.exe), the fixed tool folder "C:\kestr\" (the merge
// tools, bing.exe, convert.exe, their own converter copies, loader.gif) and
// the install folder (upgrade.exe and the installer's copies). Each ends in
// "\". Tests name their own.
struct TComponentFolders {
  std::wstring appTools;
  std::wstring fixed;
  std::wstring install;
};
TComponentFolders ComponentFolders();
void SetComponentFolders(const TComponentFolders& folders);  // empty: the program's own

// Expected byte sizes of the tools whose size is checked.
inline constexpr int64_t FfmpegSize = 2269696;
inline constexpr int64_t FfmpegxSize = 2915840;
inline constexpr int64_t ConvertSize = 382464;
inline constexpr int64_t BingSize = 414208;

// Which failure texts a tool file shows: an old file kept, a missing file
// (tried again next time), or the updater.
enum class TFailureTexts { KeepOld, NextTime, Update };

// One tool file a command makes sure of.
struct TComponentFile {
  std::wstring target;         // the file's final name
  std::string remoteName;      // its name in the update folder
  int64_t expectedSize = -1;   // -1: only its presence counts
  std::wstring reasonOld;      // first label when it has the wrong size
  std::wstring reasonMissing;  // first label when it is missing
  std::wstring progress;       // second label
  bool updater = false;         // the updater's own failure texts
  bool removeLeftover = false;  // delete a left-over download first
  bool needed = true;           // the command cannot work without it
};

// The failure line of a kind: busy (the file could not be replaced) or a
// download error, which names its cause when one is known (else "下载过程中
// 出现错误"); and the paragraph after it, which names the maker's web site.
std::wstring ComponentFailureLine(TFailureTexts kind, bool busy, const std::wstring& cause = {});
std::wstring ComponentFailureAdvice();
// Why a tool's download failed, as its failure line says it; empty when the
// fetch did not tell.
std::wstring ComponentFailureCause(const TTextFetchResult& why);

// What became of one tool file.
struct TComponentOutcome {
  enum TFault { None, DownloadError, Busy };
  std::wstring name;     // the file name, as the user is told
  TFault fault = None;   // why it could not be brought up to date
  std::wstring cause;    // what made the download fail, when known
  bool inPlace = false;  // there afterwards (current, or an old one kept)
  bool updater = false;
  bool needed = true;
};

// Fetches file.target when it is missing or has the wrong size, with the
// component dialog showing meanwhile. The download goes to target + ".bc",
// which then replaces target (four tries, 500 ms apart); on a failure the
// old file stays in place. Tells the user nothing: the command reports all
// its files at once (ReportComponents).
TComponentOutcome EnsureComponent(const TComponentFile& file);

// Tells the user, in one message box, which of a command's files could not
// be had and why and, when a file the command needs is missing, that it
// cannot go on (`cannot`, e.g. "无法打开岚鹊转换(简易版)"). True when every
// needed file is in place.
bool ReportComponents(const std::vector<TComponentOutcome>& outcomes, const std::wstring& cannot);

// What the tool commands need of the converter and merger windows: the
// window, its two input lists (ListView1, UniListView1) and what makes it
// ready to show (status, progress bars, first page). By default the
// program's converter (UniForm14) and merger (UniForm7), made at the first
// command that finds the start-up has not made them yet; tests put their
// own.
struct TToolWindow {
  TCustomForm* form = nullptr;
  TCustomListView* list1 = nullptr;
  TCustomListView* list2 = nullptr;
  std::function<void()> ready;
};
TToolWindow ProgramConverterWindow();
TToolWindow ProgramMergerWindow();
extern std::function<TToolWindow()> ConverterToolWindow;
extern std::function<TToolWindow()> MergerToolWindow;

// How the stand-alone tools are started (WinExec); tests put their own in
// place.
extern unsigned (*StartToolCall)(const char* commandLine, unsigned show);

// The main window's tool commands.
void SimpleConverterCommand();      // "岚鹊转换(简易版)"
void SimpleMergerCommand();         // "岚鹊合并(简易版)"
void StandaloneMergerCommand();     // "岚鹊合并(独立版)"
void StandaloneConverterCommand();  // "岚鹊转换(独立版)"
void UpdateCommand();               // "检查更新..."

// Fills the converter's lists from the finished tasks: ListView1 with their
// ".flv", ".f4v" and ".m4v" files, UniListView1 with their ".mp4" files, a
// row per file with its bare extension after the folder (sub-item 4).
void FillConverterLists(TCustomListView* flvList, TCustomListView* mp4List);
// Fills the merger's lists: ListView1 with the tasks' media files,
// UniListView1 with their converted copies in "转换\".
void FillMergerLists(TCustomListView* mediaList, TCustomListView* convertedList);
