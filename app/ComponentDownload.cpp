/*
 * Makes sure the helper tool files a command needs are present and, where an expected size is set,
 * of that size, fetching any that are not with a progress dialog, then opens the matching window
 * or starts the program. EnsureComponent checks one TComponentFile and returns a
 * TComponentOutcome. ReportComponents gathers every failed outcome into one message box and says
 * whether the command may go on. Each command builds its file list, ensures each file in turn,
 * reports, and only then fills and shows its window or starts its program. While a download runs,
 * componentDialog and ComponentBytesDone are shared between EnsureComponent and the data callback
 * that DownloadFileWithProgress installs.
 */
#include "app/ComponentDownload.h"

#include "platform/Win.h"

#include <algorithm>
#include <memory>

#include "app/ConverterWindow.h"
#include "app/MainWindow.h"
#include "app/MergerWindow.h"
#include "app/Native.h"
#include "app/ParseProgressWindow.h"
#include "engine/CodePage.h"
#include "engine/DataFolders.h"
#include "engine/ServerSettings.h"
#include "engine/Tasks.h"
#include "net/HttpClient.h"
#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "widgets/UniClasses.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"
#include "widgets/UniSysUtils.h"

// The client of the download in progress, as the watch callback last passed it (null included),
// and the bytes it has delivered so far, reset for each new client.
THttpClient* ComponentHttpClient = nullptr;
int64_t ComponentBytesDone = 0;
// Replaceable window makers; the commands check each for emptiness and treat an empty one as
// having no window to show.
std::function<TToolWindow()> ConverterToolWindow = ProgramConverterWindow;
std::function<TToolWindow()> MergerToolWindow = ProgramMergerWindow;

namespace {

// Default for StartToolCall: the command line is narrow text, and the show flag is passed through
// unchanged.
unsigned StartWithWinExec(const char* commandLine, unsigned show)
{
  return WinExec(commandLine, show);
}

// Folders set by SetComponentFolders; ComponentFolders fills in any member left empty.
TComponentFolders folderOverride;

// The component dialog while one shows (its progress bar follows the
// download).
TUniForm4* componentDialog = nullptr;

// An empty folder stays empty, so an unknown install folder still reads as empty to
// CopyFromInstall and UpdateCommand.
std::wstring WithBackslash(std::wstring folder)
{
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Bytes per step of the bar while the total is unknown (a chunked or
// close-delimited answer): it runs round, so that the user sees the
// download move.
constexpr int64_t UnknownTotalStep = 16 * 1024;

// Example: with total unknown and 40960 bytes done, 40960 / 16384 = 2, so the bar sits at 2 and
// wraps after 100. With total 5,000,000,000 the bar's maximum is 1000, each step is 5,000,000
// bytes, and 2,500,000,000 done shows 500. Done is capped at total, so the bar never passes its
// maximum.
void ShowComponentProgress(TProgressBar* bar, int64_t done, int64_t total)
{
  if (total <= 0) {
    bar->SetMax(100);
    bar->SetPosition(static_cast<int>((done / UnknownTotalStep) % 101));
  } else if (total > INT32_MAX) {
    // Beyond the bar's range: per mille.
    bar->SetMax(1000);
    bar->SetPosition(static_cast<int>(std::min(done, total) / (total / 1000)));
  } else {
    bar->SetMax(static_cast<int>(total));
    bar->SetPosition(static_cast<int>(std::min(done, total)));
  }
}

// With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
// returned.
std::wstring FileNameOf(const std::wstring& path)
{
  return path.substr(path.find_last_of(L"\\/") + 1);
}

// Size of a file, -1 when it cannot be read.
int64_t FileSize(const std::wstring& name)
{
  // A directory carrying the target's name counts as no file, so EnsureComponent treats the
  // component as absent.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Copies each of names from the install folder into folder when it is
// there; an existing copy is never overwritten.
void CopyFromInstall(const std::wstring& folder, std::initializer_list<const wchar_t*> names)
{
  // With no install folder nothing is copied. The destination is created first, and CopyFileW with
  // TRUE refuses to overwrite.
  const std::wstring install = ComponentFolders().install;
  if (install.empty()) return;
  WideForceDirectories(WideExcludeTrailingBackslash(folder));
  for (const wchar_t* name : names) {
    const std::wstring source = install + name;
    if (WideFileExists(source)) CopyFileW(source.c_str(), (folder + name).c_str(), TRUE);
  }
}

// Restores the window if it is minimized or hidden, rather than building it again.
void ShowWindowNormal(TCustomForm* form)
{
  ShowWindow(form->Handle(), SW_SHOWNORMAL);
  // Open already: it comes to the front with the keys, as on its opening
  // (Wine's ShowWindow activates only a window it shows).
  if (form->CanFocus()) form->SetFocus();
}

// A merge file for the fixed folder; place and of fill the "(n/m)" progress text. removeLeftover
// makes EnsureComponent delete an old ".bc" download first.
TComponentFile MergeFile(const wchar_t* name, const char* remote, int place, int of)
{
  TComponentFile file;
  file.target = ComponentFolders().fixed + name;
  file.remoteName = remote;
  file.reasonMissing = L"岚鹊没有发现您当前的岚鹊合并组件,需要立即下载一个才能工作";
  file.reasonOld = file.reasonMissing;
  file.progress = Format(L"正在下载岚鹊合并组件......(%d/%d)", place, of);
  file.removeLeftover = true;
  return file;
}

// The install copy is tried only when at least one of the four files is missing. Each file is then
// checked in the order given; of is 4 here or 5 when a fifth file follows.
std::vector<TComponentOutcome> EnsureMergeFiles(int of)
{
  const std::wstring fixed = ComponentFolders().fixed;
  const wchar_t* names[] = {L"FLVLib.dll", L"FlvBind.exe", L"mp4box.exe", L"js32.dll"};
  bool all = true;
  for (const wchar_t* name : names) all = all && WideFileExists(fixed + name);
  if (!all) CopyFromInstall(fixed, {L"FLVLib.dll", L"FlvBind.exe", L"mp4box.exe", L"js32.dll"});
  return {EnsureComponent(MergeFile(L"FLVLib.dll", "FLVLib.dll", 1, of)),
          EnsureComponent(MergeFile(L"FlvBind.exe", "FlvBind.exe", 2, of)),
          EnsureComponent(MergeFile(L"mp4box.exe", "mp4box.exe", 3, of)),
          EnsureComponent(MergeFile(L"js32.dll", "js32.dll", 4, of))};
}

// Starts a stand-alone tool once its files and loader.gif (fetched when
// missing) are there; else tells the user, once, what is missing.
void StartStandalone(const wchar_t* tool, std::vector<TComponentOutcome> outcomes, const std::wstring& cannot)
{
  // loader.gif is fetched only when the tool itself is there, and its outcome joins the same
  // report. The tool starts only when the report allows it and the tool was present when this
  // function was entered.
  const std::wstring fixed = ComponentFolders().fixed;
  const std::wstring loader = fixed + L"loader.gif";
  const bool toolThere = WideFileExists(fixed + tool);
  if (toolThere && !WideFileExists(loader)) {
    TComponentOutcome gif;
    gif.name = FileNameOf(loader);
    TTextFetchResult why;
    if (DownloadFileWithProgress(StringToWide(UpdateFolderAddress("loader.gif")), loader, "", &why)) {
      gif.inPlace = true;
    } else {
      gif.fault = TComponentOutcome::DownloadError;
      gif.cause = ComponentFailureCause(why);
    }
    outcomes.push_back(gif);
  }
  if (!ReportComponents(outcomes, cannot) || !toolThere) return;
  // The path is narrowed through code page 936 because StartToolCall takes narrow text.
  StartToolCall(WideToAnsiCP(fixed + tool, 936).c_str(), SW_SHOWNORMAL);
}

// Sub-items of a row of either list class (a Unicode row keeps its own).
void AddSubItem(TListItem* row, const std::wstring& text)
{
  // Rows of the Unicode list class keep their own sub-item list; writing to the base one would not
  // reach them.
  if (auto* wide = dynamic_cast<TUniListItem*>(row))
    wide->SubItems()->Add(text);
  else
    row->SubItems()->Add(text);
}

// The row caption is the task's slot number, followed by title, source, id and folder; callers
// append further columns.
TListItem* AddToolRow(TCustomListView* list, int slot, const Rmusic& task, bool checked)
{
  TListItem* row = list->Items()->Add();
  row->SetCaption(IntToStrW(slot));
  AddSubItem(row, task.Title.Get());
  AddSubItem(row, task.Source.Get());
  AddSubItem(row, task.Id.Get());
  AddSubItem(row, task.Folder.Get());
  if (checked) row->SetChecked(true);
  return row;
}

// Only tasks in the downloaded or done state appear in the tool lists.
bool Finished(const Rmusic& task)
{
  const std::wstring state = task.State.Get();
  return state == StateDownloaded || state == StateDone;
}

}  // namespace

// Replaceable starter for stand-alone tools.
unsigned (*StartToolCall)(const char* commandLine, unsigned show) = StartWithWinExec;

// The watch callback receives the client of each download. It records that client and resets the
// byte count, and its data handler adds each chunk's length. The bar moves only while a component
// dialog is showing. ContentLength gives the total, and a total of 0 or less makes the bar cycle.
bool DownloadFileWithProgress(const std::wstring& url, const std::wstring& fileName, const std::string& agent,
                              TTextFetchResult* why)
{
  return DownloadFileWatched(
      url, fileName, agent,
      [](THttpClient* client) {
        ComponentHttpClient = client;
        if (!client) return;
        ComponentBytesDone = 0;
        client->OnDocData = THttpDataEvent::From([client](TObject*, const char*, int len) {
          ComponentBytesDone += len;
          if (componentDialog && componentDialog->Showing())
            ShowComponentProgress(componentDialog->UniProgressBar1, ComponentBytesDone, client->ContentLength());
        });
      },
      why);
}

// Each folder comes from the override when one is set, otherwise from its default, and all three
// end with a backslash. This is recomputed on every call, so a later SetComponentFolders takes
// effect at once.
TComponentFolders ComponentFolders()
{
  TComponentFolders folders = folderOverride;
  if (folders.appTools.empty()) folders.appTools = AppDataDir + L"\\kestr\\";
  if (folders.fixed.empty()) folders.fixed = std::wstring(FixedToolFolder) + L"\\";
  // The install folder reported as narrow text is widened through code page 936.
  if (folders.install.empty() && !InstallDir().empty()) folders.install = AnsiToWideCP(InstallDir(), 936);
  folders.appTools = WithBackslash(folders.appTools);
  folders.fixed = WithBackslash(folders.fixed);
  folders.install = WithBackslash(folders.install);
  return folders;
}

void SetComponentFolders(const TComponentFolders& folders)
{
  folderOverride = folders;
}

// The reason chosen is, in order, "file busy", then the given cause, then a generic download
// error. Example: Update, not busy, no cause gives the update-failed text with the generic reason.
// Update while busy falls through to the KeepOld busy text.
std::wstring ComponentFailureLine(TFailureTexts kind, bool busy, const std::wstring& cause)
{
  const std::wstring why = busy ? L"目标文件被占用" : !cause.empty() ? cause : L"下载过程中出现错误";
  switch (kind) {
    case TFailureTexts::KeepOld:
      return L"升级失败,由于" + why + L",系统将继续使用旧的组件进行本次转换处理,并在下次再尝试升级组件";
    case TFailureTexts::Update:
      if (!busy) return L"更新失败,由于" + why;
      return ComponentFailureLine(TFailureTexts::KeepOld, true);
    case TFailureTexts::NextTime:
      break;
  }
  return busy ? L"升级失败,由于目标文件被占用,系统将在下次再尝试升级组件"
              : L"升级失败,由于" + why + L",系统将下次再尝试升级组件";
}

// Success or a plain generic failure gives an empty cause, so the caller uses its generic reason.
// An HTTP status that says the file is gone gets its own text with the code; any other status is
// prefixed as the server's reply.
std::wstring ComponentFailureCause(const TTextFetchResult& why)
{
  if (why.Ok() || why.failure == TTextFailure::Failed) return {};
  if (why.failure != TTextFailure::Status) return DescribeTextFailure(why);
  // A tool the update folder does not hold: the server's own words add
  // nothing.
  if (why.Gone()) return L"服务器上没有该组件(HTTP " + std::to_wstring(why.status) + L")";
  return L"服务器回应" + DescribeTextFailure(why);
}

std::wstring ComponentFailureAdvice()
{
  return std::wstring(L"建议访问") + MakerSiteAddress + L"下载最新版岚鹊安装包";
}

// Returns early when the file is there and either no expected size is set (negative) or the sizes
// match. Otherwise the file is downloaded beside its target with a ".bc" suffix and moved over the
// target.
TComponentOutcome EnsureComponent(const TComponentFile& file)
{
  TComponentOutcome outcome;
  outcome.name = FileNameOf(file.target);
  outcome.updater = file.updater;
  outcome.needed = file.needed;
  const int64_t size = FileSize(file.target);
  const bool present = size >= 0;
  outcome.inPlace = present;
  if (present && (file.expectedSize < 0 || size == file.expectedSize)) return outcome;
  const std::wstring download = file.target + L".bc";

  TUniForm4* dialog = nullptr;
  TTextFetchResult why;
  // Whatever ends the attempt early counts as a download error.
  outcome.fault = TComponentOutcome::DownloadError;
  try {
    dialog = TCustomForm::Create<TUniForm4>(Application);
    dialog->SetCaption(L"组件升级");
    dialog->UniLabel1->SetCaption(present ? file.reasonOld : file.reasonMissing);
    dialog->UniLabel2->SetCaption(file.progress);
    dialog->UniProgressBar1->SetMax(100);
    dialog->UniProgressBar1->SetPosition(0);
    dialog->Show();
    dialog->Repaint();
    componentDialog = dialog;
    Application->ProcessMessages();

    // The tool folder may not be there yet (a first run, or the user
    // removed it).
    WideForceDirectories(WideExcludeTrailingBackslash(WideExtractFilePath(file.target)));
    // A left-over ".bc" that cannot be deleted means another process holds it, so no download is
    // attempted.
    if (file.removeLeftover && WideFileExists(download) && !WideDeleteFile(download)) {
      // A left-over download that cannot go: the file is busy.
      outcome.fault = TComponentOutcome::Busy;
    } else if (DownloadFileWithProgress(StringToWide(UpdateFolderAddress(file.remoteName)), download, "", &why)) {
      Application->ProcessMessages();
      // Set before the move loop, so that if every move fails the outcome stays Busy rather than
      // DownloadError.
      outcome.fault = TComponentOutcome::Busy;
      // Replaced in one step: while the old file is busy it stays usable.
      for (int tries = 0;; ++tries) {
        if (MoveFileExW(download.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
          outcome.fault = TComponentOutcome::None;
          outcome.inPlace = true;
          break;
        }
        Sleep(500);
        if (tries >= 3) break;
        Application->ProcessMessages();
      }
      if (outcome.fault == TComponentOutcome::None) Application->ProcessMessages();
    } else {
      // A failed download keeps DownloadError and records why, for ReportComponents to show.
      outcome.cause = ComponentFailureCause(why);
    }
  } catch (...) {
    // A failed file never stops the command.
  }
  // Cleared before the dialog is freed, so a late data callback cannot touch a freed dialog.
  componentDialog = nullptr;
  if (dialog) {
    try {
      dialog->Hide();
      dialog->Free();
    } catch (...) {
    }
  }
  return outcome;
}

// Example: in the simple converter, if ffmpegx.exe fails but ffmpeg.exe is in place, the failure
// box is shown but true is returned because ffmpegx.exe is not needed. An empty list, or one with
// no faults, shows nothing and returns true.
bool ReportComponents(const std::vector<TComponentOutcome>& outcomes, const std::wstring& cannot)
{
  std::wstring failures, missing;
  for (const TComponentOutcome& o : outcomes) {
    if (o.fault == TComponentOutcome::None) continue;
    // "Keep the old one" only where there is an old one.
    const TFailureTexts kind = o.updater ? TFailureTexts::Update
                               : o.inPlace ? TFailureTexts::KeepOld
                                           : TFailureTexts::NextTime;
    failures += o.name + L": " + ComponentFailureLine(kind, o.fault == TComponentOutcome::Busy, o.cause) + L"\r";
    if (o.needed && !o.inPlace) missing += (missing.empty() ? L"" : L", ") + o.name;
  }
  if (failures.empty()) return true;
  if (!missing.empty()) failures += L"缺少组件" + missing + L"," + cannot + L"\r";
  WideMessageBox((failures + L"\r" + ComponentFailureAdvice()).c_str(), L"升级失败", 0);
  return missing.empty();
}

// ---------------------------------------------------------------------------
// Commands

void SimpleConverterCommand()
{
  // A window already showing is only brought forward; no files are checked again.
  TToolWindow window = ConverterToolWindow ? ConverterToolWindow() : TToolWindow();
  if (window.form && window.form->Showing()) {
    ShowWindowNormal(window.form);
    return;
  }
  const std::wstring folder = ComponentFolders().appTools;
  // Copies from the install folder into the per-user tool folder; EnsureComponent then checks the
  // sizes.
  CopyFromInstall(folder, {L"ffmpeg.exe", L"ffmpegx.exe"});

  TComponentFile ffmpeg;
  ffmpeg.target = folder + L"ffmpeg.exe";
  ffmpeg.remoteName = "ffmpeg.exe";
  ffmpeg.expectedSize = FfmpegSize;
  ffmpeg.reasonOld = L"岚鹊发现您当前的转换组件版本太旧,需要更新才能正常工作";
  ffmpeg.reasonMissing = L"岚鹊发现您没有转换组件,需要下载一个才能正常工作";
  ffmpeg.progress = L"正在下载转换组件......(1/2)";

  TComponentFile ffmpegx;
  ffmpegx.target = folder + L"ffmpegx.exe";
  ffmpegx.remoteName = "ffmpegx.exe";
  ffmpegx.expectedSize = FfmpegxSize;
  ffmpegx.reasonOld = L"岚鹊发现您当前的岚鹊转换组件版本太旧,需要更新才能更好的工作";
  ffmpegx.reasonMissing = L"岚鹊没有发现您当前的岚鹊转换组件,需要立即下载一个才能工作";
  ffmpegx.progress = L"正在下载岚鹊转换组件......(2/2)";
  ffmpegx.needed = false;  // the converter runs ffmpeg.exe alone

  // Both outcomes go into one report, so the user sees a single box.
  if (!ReportComponents({EnsureComponent(ffmpeg), EnsureComponent(ffmpegx)}, L"无法打开岚鹊转换(简易版)")) return;
  // Without a window maker, the command ends once the files are ensured.
  if (!window.form) return;
  FillConverterLists(window.list1, window.list2);
  if (window.ready) window.ready();
  window.form->Show();
}

void SimpleMergerCommand()
{
  TToolWindow window = MergerToolWindow ? MergerToolWindow() : TToolWindow();
  if (window.form && window.form->Showing()) {
    ShowWindowNormal(window.form);
    return;
  }
  // Places 1 to 4 of 4; the standalone merger passes 5 for its extra file.
  if (!ReportComponents(EnsureMergeFiles(4), L"无法打开岚鹊合并(简易版)")) return;
  if (!window.form) return;
  FillMergerLists(window.list1, window.list2);
  if (window.ready) window.ready();
  window.form->Show();
}

void StandaloneMergerCommand()
{
  // of is 5 because bing.exe follows as the fifth download.
  std::vector<TComponentOutcome> outcomes = EnsureMergeFiles(5);
  TComponentFile bing;
  bing.target = ComponentFolders().fixed + L"bing.exe";
  bing.remoteName = "bing.exe";
  bing.expectedSize = BingSize;
  bing.reasonOld = L"岚鹊发现您当前的岚鹊合并独立版组件版本太旧,需要更新才能更好的工作";
  bing.reasonMissing = L"岚鹊没有发现您当前的岚鹊合并独立版组件,需要立即下载一个才能工作";
  bing.progress = L"正在下载岚鹊合并独立版组件......(5/5)";
  outcomes.push_back(EnsureComponent(bing));
  StartStandalone(L"bing.exe", outcomes, L"无法打开岚鹊合并(独立版)");
}

void StandaloneConverterCommand()
{
  // Unlike the simple converter, this one uses the fixed folder.
  const std::wstring fixed = ComponentFolders().fixed;
  CopyFromInstall(fixed, {L"ffmpeg.exe", L"ffmpegx.exe"});
  struct Step {
    const wchar_t* name;
    const char* remote;
    int64_t size;
    const wchar_t* reasonOld;
    const wchar_t* progressOld;
    const wchar_t* progressMissing;
  } steps[] = {
      {L"convert.exe", "convert.exe", ConvertSize, L"岚鹊发现您当前的岚鹊转换组件版本太旧,需要更新才能更好的工作",
       L"正在下载岚鹊转换组件......(1/3)", L"正在下载岚鹊转换组件......(1/3)"},
      {L"ffmpegx.exe", "ffmpegx.exe", FfmpegxSize, L"岚鹊发现您当前的岚鹊转换版本太旧,需要更新才能更好的工作",
       L"正在下载岚鹊转换组件......(2/3)", L"正在下载岚鹊转换组件......(2/3)"},
      {L"ffmpeg.exe", "ffmpeg.exe", FfmpegSize, L"岚鹊发现您当前的岚鹊转换版本太旧,需要更新才能更好的工作",
       L"正在下载岚鹊转换组件......(3/3)", L"正在下载岚鹊转换版组件......(3/3)"},
  };
  std::vector<TComponentOutcome> outcomes;
  for (const Step& step : steps) {
    TComponentFile file;
    file.target = fixed + step.name;
    file.remoteName = step.remote;
    file.expectedSize = step.size;
    file.reasonOld = step.reasonOld;
    file.reasonMissing = L"岚鹊没有发现您当前的岚鹊转换组件,需要立即下载一个才能工作";
    // The progress text depends on whether the file already exists; for the first two steps both
    // texts are the same.
    file.progress = WideFileExists(file.target) ? step.progressOld : step.progressMissing;
    outcomes.push_back(EnsureComponent(file));
  }
  StartStandalone(L"convert.exe", outcomes, L"无法打开岚鹊转换(独立版)");
}

void UpdateCommand()
{
  // Nothing writes the install-folder value: without it the updater lives
  // beside the program.
  std::wstring install = ComponentFolders().install;
  if (install.empty()) install = ProgramFolder() + L"\\";
  TComponentFile upgrade;
  upgrade.target = install + L"upgrade.exe";
  upgrade.remoteName = "upgrade.exe";
  upgrade.reasonMissing = L"岚鹊发现您当前的升级组件版本太旧,需要更新才能正常工作";
  upgrade.reasonOld = upgrade.reasonMissing;
  upgrade.progress = L"正在下载升级组件......";
  upgrade.updater = true;
  // updater marks the outcome, so a failure uses the Update wording.
  if (!ReportComponents({EnsureComponent(upgrade)}, L"无法检查更新")) return;
  (new TNative(WideToAnsiCP(upgrade.target, 936), ""))->Resume();
}

// The ready callback resets the status text, both bars and the page selection each time the window
// is opened.
TToolWindow ProgramConverterWindow()
{
  TUniForm14* form = Application->Made(UniForm14);
  return {form, form->ListView1, form->UniListView1, [form] {
            form->Label2->SetCaption(L"准备就绪...");
            form->ProgressBar1->SetPosition(0);
            form->UniProgressBar11->SetPosition(0);
            form->UniPageControl2->SetActivePageIndex(0);
          }};
}

TToolWindow ProgramMergerWindow()
{
  TUniForm7* form = Application->Made(UniForm7);
  return {form, form->ListView1, form->UniListView1, [form] { form->Label2->SetCaption(L"准备就绪..."); }};
}

// Each media file that exists gets its own row, so one task may fill several rows in the first
// list and one in the second.
void FillConverterLists(TCustomListView* flvList, TCustomListView* mp4List)
{
  if (!flvList || !mp4List) return;
  flvList->Items()->Clear();
  mp4List->Items()->Clear();
  for (int slot = 0; slot < TaskCount(); ++slot) {
    const Rmusic& task = Tasks[slot];
    if (!Finished(task)) continue;
    const std::wstring base = task.Folder.Get() + task.FileName.Get();
    // Each file its own row, which names the file it converts.
    for (const wchar_t* bare : {L"flv", L"f4v", L"m4v"})
      if (WideFileExists(base + L"." + bare)) AddSubItem(AddToolRow(flvList, slot, task, false), bare);
    if (WideFileExists(base + L".mp4")) AddSubItem(AddToolRow(mp4List, slot, task, false), L"mp4");
  }
}

// Rows start checked and carry the task's TagF value and the file extension. The second list looks
// in a "转换" subfolder of the task's folder.
void FillMergerLists(TCustomListView* mediaList, TCustomListView* convertedList)
{
  if (!mediaList || !convertedList) return;
  mediaList->Items()->Clear();
  convertedList->Items()->Clear();
  for (int slot = 0; slot < TaskCount(); ++slot) {
    const Rmusic& task = Tasks[slot];
    if (!Finished(task)) continue;
    const std::wstring folder = task.Folder.Get();
    const std::wstring name = task.FileName.Get();
    auto add = [&](TCustomListView* list, const std::wstring& path, const wchar_t* bare) {
      if (!WideFileExists(path)) return;
      TListItem* row = AddToolRow(list, slot, task, true);
      AddSubItem(row, task.TagF.Get());
      AddSubItem(row, bare);
    };
    for (const wchar_t* bare : {L"flv", L"f4v", L"m4v", L"mp4"})
      add(mediaList, folder + name + L"." + bare, bare);
    for (const wchar_t* bare : {L"flv", L"mp4"}) add(convertedList, folder + L"转换\\" + name + L"." + bare, bare);
  }
}
