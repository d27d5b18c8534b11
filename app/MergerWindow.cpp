#include "app/MergerWindow.h"

#include "platform/Win.h"

#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "app/MainWindowLink.h"
#include "engine/DataFolders.h"
#include "engine/Tasks.h"
#include "platform/ChildProcess.h"
#include "platform/ImageList.h"
#include "platform/SysUtils.h"
#include "widgets/UniSysUtils.h"

TUniForm7* UniForm7 = nullptr;
volatile int32_t MergeCancel = 0;
std::string MergeOutput;

namespace {

RegisterComponentClass<TUniForm7> registerForm;

std::string& ToolFolder()
{
  static std::string folder = WideToString(FixedToolFolder);
  return folder;
}

const wchar_t* const MergeCaption = L"合并";
const char* const MergedFolder = "\\合并\\";
const wchar_t* const NothingMergedText = L"合并结束,没有需要合并的文件";
const wchar_t* const NothingMergedAdvice = L"智能合并只会把组名和播放页面地址相同的两个或更多已选文件合并为一个文件";

void Pump()
{
  Application->ProcessMessages();
}

// sub-items 2, 4 and 5: group name, page address and format. A row with
// no page address carries no segment group (a download added from a
// DirIzaz page has none, and the index of its format for a group name): it
// is a group of its own, never joined to another download. Its key, made of
// its row number after a line break, can be no other row's.
std::string GroupKey(const TListItem* row)
{
  if (Trim(row->SubItemText(4)).empty()) return "\n" + std::to_string(row->Index());
  return WideToString(row->SubItemText(2) + row->SubItemText(4) + row->SubItemText(5));
}

std::string RemoveAll(std::string text, const std::string& part)
{
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

}  // namespace

std::string MergerToolFolder()
{
  return ToolFolder();
}

void SetMergerToolFolder(const std::string& folder)
{
  ToolFolder() = folder;
}

std::string MergeBatchFile()
{
  return ToolFolder() + "\\nbing.bat";
}

int32_t RunAndWait(const std::string& commandLine, WORD showMode)
{
  // At most 8191 bytes go to the tool, as ever.
  TChildProcess tool;
  TChildProcess::TStartInfo how;
  how.showMode = showMode;
  how.creationFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS;
  if (!tool.Start(commandLine.substr(0, 8191), how)) return -1;
  for (;;) {
    const bool ended = tool.Wait(100);
    if (MergeCancel != 0) {
      // The tool this merge started, and what it started (the batch file's
      // tool), end here; another program's tool of the same name runs on.
      tool.End();
      break;
    }
    Pump();
    if (ended) break;
  }
  return static_cast<int32_t>(tool.ExitCode());
}

void KillProcessByName(const std::string& name)
{
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  const std::wstring wanted = UpperCase(StringToWide(name));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const std::wstring exe = entry.szExeFile;
    const size_t cut = exe.find_last_of(L"\\:");
    const std::wstring file = cut == std::wstring::npos ? exe : exe.substr(cut + 1);
    if (UpperCase(file) != wanted && UpperCase(exe) != wanted) continue;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 0);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

TImageList* MakeRowImages(TComponent* owner)
{
  auto* images = new TImageList(owner);
  images->SetSize(16, 16);
  TBitmap strip(32, 16, pf24bit);
  TCanvas* c = strip.Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 32, 16});
  // Pending: a hollow grey ring.
  c->Pen()->SetColor(clGray);
  c->Brush()->SetColor(clWhite);
  c->Ellipse(2, 2, 14, 14);
  // Done: a green disc with a white tick.
  c->Pen()->SetColor(clGreen);
  c->Brush()->SetColor(clGreen);
  c->Ellipse(18, 2, 30, 14);
  c->Pen()->SetColor(clWhite);
  c->Pen()->SetWidth(2);
  c->Polyline({{21, 8}, {23, 10}, {27, 5}});
  images->AddMasked(&strip, clFuchsia);
  return images;
}

void TUniForm7::UniFormCreate(TObject*)
{
  ImageList2 = MakeRowImages(this);
  ListView1->SetSmallImages(ImageList2);
  UniListView1->SetSmallImages(ImageList2);
}

void TUniForm7::Publish(TPublisher<TUniForm7>& p)
{
  p.Method(L"UniFormCreate", &TUniForm7::UniFormCreate);
  p.Field(L"Label2", &TUniForm7::Label2);
  p.Field(L"ProgressBar1", &TUniForm7::ProgressBar1);
  p.Field(L"UniButton1", &TUniForm7::UniButton1);
  p.Field(L"UniCheckBox1", &TUniForm7::UniCheckBox1);
  p.Field(L"ListView1", &TUniForm7::ListView1);
  p.Field(L"UniListView1", &TUniForm7::UniListView1);
  p.Field(L"UniBitBtn1", &TUniForm7::UniBitBtn1);
  p.Field(L"UniBitBtn2", &TUniForm7::UniBitBtn2);
  p.Field(L"UniBitBtn3", &TUniForm7::UniBitBtn3);
  p.Field(L"UniBitBtn4", &TUniForm7::UniBitBtn4);
  p.Method(L"UniBitBtn1Click", &TUniForm7::UniBitBtn1Click);
  p.Method(L"UniBitBtn2Click", &TUniForm7::UniBitBtn2Click);
  p.Method(L"UniBitBtn3Click", &TUniForm7::UniBitBtn3Click);
  p.Method(L"UniButton1Click", &TUniForm7::UniButton1Click);
  p.Method(L"UniFormClose", &TUniForm7::UniFormClose);
}

void TUniForm7::SetStartButtonsEnabled(bool enabled)
{
  // Both merges share the cancel flag, the output and the final tool kill:
  // neither may start while the other runs.
  for (TUniBitBtn* b : {UniBitBtn1, UniBitBtn2, UniBitBtn3, UniBitBtn4})
    if (b) b->SetEnabled(enabled);
}

void TUniForm7::Merge(TCustomListView* list, bool converted)
{
  if (merging_) return;
  merging_ = true;
  MergeCancel = 0;
  std::string interrupted;  // the output of the tool run a cancel cut short
  UniButton1->SetEnabled(true);
  SetStartButtonsEnabled(false);
  Pump();
  try {
    TListItems* items = list->Items();
    if (items->Count() == 0) {
      WideMessageBox(L"没有找到可以合并的文件", MergeCaption, MB_ICONINFORMATION);
    } else {
      // Groups in the order of their first rows; keys compared whole, so
      // that a key inside another one still makes its own group.
      std::vector<std::string> groups;
      for (int i = 0; i < items->Count(); ++i) {
        items->Item(i)->SetImageIndex(0);
        std::string key = GroupKey(items->Item(i));
        if (std::find(groups.begin(), groups.end(), key) == groups.end()) groups.push_back(key);
      }
      ProgressBar1->SetPosition(0);
      ProgressBar1->SetMax(static_cast<int>(groups.size()));
      Label2->SetCaption(L"正在合并第1组文件......");
      Pump();
      auto markGroup = [&](const std::string& key) {
        for (int i = 0; i < items->Count(); ++i)
          if (GroupKey(items->Item(i)) == key) items->Item(i)->SetImageIndex(1);
      };
      int unmade = 0;        // groups run that gave no merged file
      int merged = 0;        // groups merged, now or before
      std::wstring missing;  // tools that were not there
      for (size_t g = 0; g < groups.size(); ++g) {
        if (MergeCancel != 0) break;
        const std::wstring next = L"正在合并第" + std::to_wstring(g + 2) + L"组文件......";
        std::string arguments, outputName, toolFormat, outputFolder;
        int parts = 0;
        for (int i = 0; i < items->Count(); ++i) {
          TListItem* row = items->Item(i);
          if (!row->Checked() || GroupKey(row) != groups[g]) continue;
          const int slot = SlotFromRowText(row->Caption());
          if (slot < 0) continue;
          const std::string base = WideToString(Tasks[slot].FileName.Get());
          const std::string folder = WideToString(row->SubItemText(3));
          const std::string source = WideToString(row->SubItemText(1));
          const std::string format = WideToString(row->SubItemText(5));
          const std::string inputFolder = converted ? folder + "\\转换\\" : folder;
          const bool flvFamily = format == "flv" || (!converted && (format == "f4v" || format == "m4v"));
          if (flvFamily) {
            arguments += " \"" + inputFolder + base + "." + format + "\"  ";
          } else if (format == "mp4") {
            const std::string path = inputFolder + base + ".mp4";
            arguments += " -cat \"" + path + "#1:fps=25.000\" -cat \"" + path + "#2\" ";
            if (converted) arguments += " ";
          } else {
            continue;
          }
          ++parts;
          toolFormat = format;
          if (Trim(outputName).empty()) {
            outputName = source + "-" + RemoveAll(base, "-0001") + "." + format;
            outputFolder = folder;
          }
        }
        if (parts <= 1) continue;  // a group needs two parts
        MergeOutput = outputFolder + MergedFolder + outputName;
        const std::wstring output = StringToWide(MergeOutput);
        if (UniCheckBox1->Checked() && WideFileExists(output)) {
          ++merged;
          markGroup(groups[g]);
          Label2->SetCaption(next);
          Pump();
          ProgressBar1->SetPosition(ProgressBar1->Position() + 1);
          continue;
        }
        if (!UniCheckBox1->Checked()) WideDeleteFile(output);
        Pump();
        Pump();
        const std::string tool = toolFormat == "mp4" ? "mp4box.exe" : "flvbind.exe";
        if (!WideFileExists(StringToWide(ToolFolder() + "\\" + tool))) {
          // Counted, and named once at the end.
          ++unmade;
          if (missing.find(StringToWide(tool)) == std::wstring::npos)
            missing += (missing.empty() ? L"" : L", ") + StringToWide(tool);
          ProgressBar1->SetPosition(ProgressBar1->Position() + 1);
          Label2->SetCaption(next);
          Pump();
          continue;
        }
        // Made only for a tool that runs: a merge of nothing leaves no
        // empty folder behind.
        const std::wstring mergedFolder = StringToWide(outputFolder + MergedFolder);
        if (!WideDirectoryExists(mergedFolder)) WideForceDirectories(mergedFolder);
        std::string commandLine;
        if (toolFormat == "mp4")
          commandLine = "\"" + ToolFolder() + "\\mp4box.exe\" " + arguments + " -v \"" + MergeOutput + "\" ";
        else
          commandLine = "\"" + ToolFolder() + "\\flvbind.exe\"  \"" + MergeOutput + "\"  " + arguments;
        int32_t exitCode = -1;
        interrupted = MergeOutput;
        try {
          if (commandLine.size() <= MaxDirectCommandLine) {
            exitCode = RunAndWait(commandLine, SW_HIDE);
          } else {
            const std::string batch = MergeBatchFile();
            HANDLE file = WideFileCreate(StringToWide(batch));
            if (file == INVALID_HANDLE_VALUE) throw EOSError(L"Cannot create " + StringToWide(batch), GetLastError());
            const std::string text = commandLine + "\r\n";
            DWORD written = 0;
            const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                            written == text.size();
            CloseHandle(file);
            if (!ok) throw EOSError(L"Cannot write " + StringToWide(batch), GetLastError());
            exitCode = RunAndWait("cmd /C \"" + batch + "\"", SW_HIDE);
          }
        } catch (const std::exception&) {
        }
        if (MergeCancel != 0) break;
        interrupted.clear();
        // Only a tool that made its file marks the rows as merged.
        if (exitCode == 0 && WideFileExists(output)) {
          ++merged;
          markGroup(groups[g]);
        } else {
          ++unmade;
        }
        ProgressBar1->SetPosition(ProgressBar1->Position() + 1);
        Label2->SetCaption(next);
        Pump();
        Pump();
      }
      if (MergeCancel == 0 && unmade > 0) {
        std::wstring text = L"合并结束,有" + std::to_wstring(unmade) + L"组文件没有合并成功";
        Label2->SetCaption(text);
        ProgressBar1->SetPosition(ProgressBar1->Max());
        if (!missing.empty()) text += L"\r\r缺少合并组件" + missing;
        WideMessageBox(text.c_str(), MergeCaption, MB_ICONWARNING);
      } else if (MergeCancel == 0 && merged == 0) {
        // No two checked files of one group: nothing was there to merge.
        Label2->SetCaption(NothingMergedText);
        ProgressBar1->SetPosition(ProgressBar1->Max());
        const std::wstring text = std::wstring(NothingMergedText) + L"\r\r" + NothingMergedAdvice;
        WideMessageBox(text.c_str(), MergeCaption, MB_ICONINFORMATION);
      } else if (MergeCancel == 0) {
        Label2->SetCaption(L"合并全部完毕");
        ProgressBar1->SetPosition(ProgressBar1->Max());
        WideMessageBox(L"合并全部完毕\r\r要浏览合并后的文件,请先选择文件,再点击右边的\"打开保存合并的目录\"按钮", MergeCaption,
                       MB_ICONINFORMATION);
      } else {
        ProgressBar1->SetPosition(0);
        Label2->SetCaption(L"合并任务已经取消");
      }
      Pump();
    }
  } catch (...) {
    try {
      Application->HandleException(this);
    } catch (...) {
    }
  }
  Pump();
  UniButton1->SetEnabled(false);
  if (MergeCancel != 0 && !interrupted.empty()) {
    // The tool's unfinished output and its temporary file (RunAndWait has
    // ended the tool).
    WideDeleteFile(StringToWide(interrupted));
    WideDeleteFile(StringToWide(interrupted + ".$$$"));
  }
  SetStartButtonsEnabled(true);
  merging_ = false;
}

void TUniForm7::UniBitBtn1Click(TObject*)
{
  Merge(ListView1, false);
}

void TUniForm7::UniBitBtn3Click(TObject*)
{
  Merge(UniListView1, true);
}

void TUniForm7::UniBitBtn2Click(TObject*)
{
  if (ListView1->ItemIndex() == -1) {
    WideMessageBox(L"请先选择一个视频文件", MergeCaption, MB_ICONWARNING);
    return;
  }
  const std::wstring folder = ListView1->Items()->Item(ListView1->ItemIndex())->SubItemText(3) + L"\\合并\\";
  if (!WideDirectoryExists(folder)) WideForceDirectories(folder);
  MainWindowLink().OpenInShell(folder);
}

void TUniForm7::UniButton1Click(TObject*)
{
  MergeCancel = -1;
  Label2->SetCaption(L"正在取消合并......");
  Pump();
}

void TUniForm7::UniFormClose(TObject*, TCloseAction&)
{
  UniButton1Click(UniButton1);
}
