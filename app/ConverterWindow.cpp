/*
 * The simple converter window. Each of the twelve convert buttons calls Convert with a page and a
 * Target. The page (Pages) picks the list, the input rule and the skip and delete check boxes. The
 * Target holds the command-line pieces, the output extension and the status word. Convert walks
 * the page's checked rows, finds each row's input file and runs the converter through
 * RunFfmpegCaptured, which reads the console output into the per-file bar until the process ends
 * or ConvertCancel turns non-zero. The cancel button and closing the window during a run only set
 * that flag, and converting_ keeps a second Convert from starting while the first pumps messages.
 */
#include "app/ConverterWindow.h"

#include <map>

#include "app/MainWindowLink.h"
#include "app/MergerWindow.h"
#include "engine/DataFolders.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "platform/ChildProcess.h"
#include "platform/SysUtils.h"
#include "widgets/UniSysUtils.h"

TUniForm14* UniForm14 = nullptr;
// Set to -1 by UniButton1Click and back to 0 at the start of each Convert. It is read again after
// each message pump, since the cancel click runs inside those pumps.
volatile int32_t ConvertCancel = 0;

namespace {

RegisterComponentClass<TUniForm14> registerForm;

// A function-local static, so the string exists before any use. Empty means ConverterPath falls
// back to its default folders.
std::wstring& ConverterPathSetting()
{
  static std::wstring path;
  return path;
}

// Which input file a page converts.
enum class InputRule { FlvFamily, Mp4, Flv };

// skipBox and deleteBox are the N of UniCheckBoxN, looked up by name in Convert. For example, page
// 2 skips with UniCheckBox5 and deletes with UniCheckBox6.
struct PageInfo {
  InputRule input;
  int skipBox, deleteBox;  // UniCheckBoxN
};
// Indexed by page 0..3, in the same order as PageList: ListView1, UniListView1, ListView2,
// UniListView2.
const PageInfo Pages[4] = {
    {InputRule::FlvFamily, 1, 3},
    {InputRule::Mp4, 2, 4},
    {InputRule::Flv, 5, 6},
    {InputRule::Mp4, 7, 8},
};

// How often a running converter's output and the cancel flag are looked at.
constexpr DWORD OutputPollMs = 50;

// The UniBitBtnN numbers that start a conversion, three per page. They are disabled together while
// one runs.
const int ConvertButtons[] = {1, 2, 3, 13, 14, 15, 21, 22, 23, 29, 30, 31};

const wchar_t* const ConvertCaption = L"转换";
const wchar_t* const OutputFolderName = L"转换\\";

// The order matters: InputPath keeps the last existing match. So when both a.flv and a.m4v exist,
// a.m4v is converted.
const wchar_t* const FlvFamily[] = {L".flv", L".f4v", L".m4v"};

// The file a row converts: the one its format (sub-item 4, "flv", "f4v",
// "m4v" or "mp4") names, or, for a row without one, the page's rule. Empty
// when it is gone.
std::wstring InputPath(InputRule rule, const std::wstring& base, const std::wstring& format)
{
  // A row's own format wins over the page rule. For example, base "D:\v\a" with format "f4v" gives
  // "D:\v\a.f4v", or empty if that file does not exist.
  if (!format.empty()) return WideFileExists(base + L"." + format) ? base + L"." + format : std::wstring();
  switch (rule) {
    case InputRule::FlvFamily: {
      std::wstring found;
      for (const wchar_t* ext : FlvFamily)
        if (WideFileExists(base + ext)) found = base + ext;
      return found;
    }
    case InputRule::Mp4:
      return WideFileExists(base + L".mp4") ? base + L".mp4" : std::wstring();
    case InputRule::Flv:
      return WideFileExists(base + L".flv") ? base + L".flv" : std::wstring();
  }
  // Only reached for a value outside the three rules.
  return std::wstring();
}

// Lets the window repaint and handle clicks, the cancel button among them, during long loops. Any
// handler can therefore run in the middle of Convert.
void Pump()
{
  Application->ProcessMessages();
}

}  // namespace

// One of the twelve conversions: the text between the program and the
// input, the options between the input and the output, the output's
// extension and the word the status shows.
struct TUniForm14::Target {
  const char* head;
  const char* options;
  const wchar_t* ext;
  const wchar_t* word;
};

namespace {

using Target = TUniForm14::Target;
// Convert builds tool + head + quoted input + options + quoted output, so head and options carry
// their own surrounding spaces. With To3gp the line reads "<tool> -y -i  "<in>"   -b 128000 … -f
// 3gp  "<out>"  ".
const Target To3gp{" -y -i ", " -b 128000 -r 15 -s 176x144 -acodec libfaac -ac 2 -ar 16000 -ab 24 -f 3gp ", L".3gp",
                   L"3GP"};
const Target ToMp4{" -y -i ", " -f mp4  -acodec libfaac -async 1 -s 480x320 ", L".mp4", L"MP4"};
const Target ToAvi{"  -i ", "  -f avi  -acodec mp2 -ac 2 -ar 22050 -r 23.976  ", L".avi", L"AVI"};
const Target ToFlv{" -i ", " -y -ar 22050 ", L".flv", L"FLV"};
const Target MergedTo3gp{" -y -i ", "-b 128 -r 15 -s 176x144 -acodec amr_nb -ar 8000 -ac 1 -ab 12 -f 3gp ", L".3gp",
                         L"3GP"};
const Target MergedToMp4{" -y -i ", " -f mp4 -async 1 -s 480x320   -qscale 7 -dts_delta_threshold 1 ", L".mp4",
                         L"MP4"};
const Target MergedToAvi{"  -i ", "  -y -ar 22050  ", L".avi", L"AVI"};
const Target MergedMp4To3gp{" -y -i ", "-b 128 -r 15 -s 176*144 -acodec amr_nb -ar 8000 -ac 1 -ab 12 -f 3gp ",
                            L".3gp", L"3GP"};

}  // namespace

// Tries the explicit setting first, then AppDataDir + "\kestr\ffmpeg.exe", then FixedToolFolder +
// "\ffmpeg.exe". It is worked out afresh on every call.
std::wstring ConverterPath()
{
  if (!ConverterPathSetting().empty()) return ConverterPathSetting();
  // Where the converter command installs the tool.
  if (!AppDataDir.empty()) return AppDataDir + L"\\kestr\\ffmpeg.exe";
  return std::wstring(FixedToolFolder) + L"\\ffmpeg.exe";
}

void SetConverterPath(const std::wstring& path)
{
  ConverterPathSetting() = path;
}

// Binds the layout's names to fields and handlers. Each string must match the component or event
// name in the layout, or that field stays nil and that event goes unhandled.
void TUniForm14::Publish(TPublisher<TUniForm14>& p)
{
  p.Field(L"Label2", &TUniForm14::Label2);
  p.Field(L"ProgressBar1", &TUniForm14::ProgressBar1);
  p.Field(L"UniProgressBar11", &TUniForm14::UniProgressBar11);
  p.Field(L"UniButton1", &TUniForm14::UniButton1);
  p.Field(L"UniPageControl2", &TUniForm14::UniPageControl2);
  p.Field(L"ListView1", &TUniForm14::ListView1);
  p.Field(L"UniListView1", &TUniForm14::UniListView1);
  p.Field(L"ListView2", &TUniForm14::ListView2);
  p.Field(L"UniListView2", &TUniForm14::UniListView2);
  p.Field(L"UniCheckBox1", &TUniForm14::UniCheckBox1);
  p.Field(L"UniCheckBox2", &TUniForm14::UniCheckBox2);
  p.Field(L"UniCheckBox3", &TUniForm14::UniCheckBox3);
  p.Field(L"UniCheckBox4", &TUniForm14::UniCheckBox4);
  p.Field(L"UniCheckBox5", &TUniForm14::UniCheckBox5);
  p.Field(L"UniCheckBox6", &TUniForm14::UniCheckBox6);
  p.Field(L"UniCheckBox7", &TUniForm14::UniCheckBox7);
  p.Field(L"UniCheckBox8", &TUniForm14::UniCheckBox8);
// Stringizes the handler name, so KESTR_HANDLER(UniBitBtn1Click) registers L"UniBitBtn1Click".
#define KESTR_HANDLER(name) p.Method(L## #name, &TUniForm14::name)
  KESTR_HANDLER(UniBitBtn1Click);
  KESTR_HANDLER(UniBitBtn2Click);
  KESTR_HANDLER(UniBitBtn3Click);
  KESTR_HANDLER(UniBitBtn13Click);
  KESTR_HANDLER(UniBitBtn14Click);
  KESTR_HANDLER(UniBitBtn15Click);
  KESTR_HANDLER(UniBitBtn21Click);
  KESTR_HANDLER(UniBitBtn22Click);
  KESTR_HANDLER(UniBitBtn23Click);
  KESTR_HANDLER(UniBitBtn29Click);
  KESTR_HANDLER(UniBitBtn30Click);
  KESTR_HANDLER(UniBitBtn31Click);
  KESTR_HANDLER(UniBitBtn6Click);
  KESTR_HANDLER(UniBitBtn7Click);
  KESTR_HANDLER(UniBitBtn8Click);
  KESTR_HANDLER(UniBitBtn9Click);
  KESTR_HANDLER(UniBitBtn5Click);
  KESTR_HANDLER(UniBitBtn10Click);
  KESTR_HANDLER(UniBitBtn11Click);
  KESTR_HANDLER(UniBitBtn12Click);
  KESTR_HANDLER(UniBitBtn17Click);
  KESTR_HANDLER(UniBitBtn18Click);
  KESTR_HANDLER(UniBitBtn19Click);
  KESTR_HANDLER(UniBitBtn20Click);
  KESTR_HANDLER(UniBitBtn25Click);
  KESTR_HANDLER(UniBitBtn26Click);
  KESTR_HANDLER(UniBitBtn27Click);
  KESTR_HANDLER(UniBitBtn28Click);
  KESTR_HANDLER(UniBitBtn4Click);
  KESTR_HANDLER(UniBitBtn16Click);
  KESTR_HANDLER(UniButton1Click);
  KESTR_HANDLER(UniFormClose);
  KESTR_HANDLER(UniFormCreate);
#undef KESTR_HANDLER
}

// One image list for all four pages. Convert sets image 0 on every row before a run and image 1 on
// a row whose output is in place.
void TUniForm14::UniFormCreate(TObject*)
{
  ImageList2 = MakeRowImages(this);
  for (int page = 0; page < 4; ++page) PageList(page)->SetSmallImages(ImageList2);
}

// Looks the button up by name. The dynamic_cast gives nil when no component has that name or it is
// not a TUniBitBtn.
TUniBitBtn* TUniForm14::Button(int number) const
{
  return dynamic_cast<TUniBitBtn*>(FindComponent(L"UniBitBtn" + std::to_wstring(number)));
}

// page must lie in 0..3.
TCustomListView* TUniForm14::PageList(int page) const
{
  TCustomListView* lists[4] = {ListView1, UniListView1, ListView2, UniListView2};
  return lists[page];
}

void TUniForm14::SetConvertButtonsEnabled(bool enabled)
{
  for (int n : ConvertButtons)
    if (TUniBitBtn* b = Button(n)) b->SetEnabled(enabled);
}

int TUniForm14::RunFfmpegCaptured(const std::string& commandLine, WORD showMode, std::string& output)
{
  TChildProcess converter;
  TChildProcess::TStartInfo how;
  how.showMode = showMode;
  how.folder = WideToString(ProgramFolder());
  how.captureOutput = true;
  // When the process cannot start, -1 is returned and output is left as it was.
  if (!converter.Start(commandLine, how)) return -1;
  output.clear();
  std::string chunk;
  // The converter's lines reach us in pieces of any size: a progress figure
  // is read only from a whole line, and every line is read.
  std::string partLine;
  auto readLines = [&](bool all) {
    // Only text up to and including the last line break is read unless all is set. For example,
    // "frame 1\rtime=" gives end 8, and "time=" waits for the next chunk. With no break,
    // find_last_of gives npos, npos + 1 wraps to 0, and nothing is read.
    const size_t end = all ? partLine.size() : partLine.find_last_of("\r\n") + 1;
    if (end == 0) return;
    size_t start = 0;
    while (start < end) {
      size_t stop = partLine.find_first_of("\r\n", start);
      if (stop == std::string::npos || stop > end) stop = end;
      const std::string_view line(partLine.data() + start, stop - start);
      // Duration sets the bar's maximum and time its position, each only when the parse gives a
      // value above zero.
      if (int duration = ParseFfmpegDuration(line); duration > 0) ProgressBar1->SetMax(duration);
      if (int time = ParseFfmpegTime(line); time > 0) ProgressBar1->SetPosition(time);
      start = stop + 1;
    }
    // Drops the lines just read, so the next chunk is appended to the unfinished tail only.
    partLine.erase(0, end);
  };
  for (;;) {
    // Polled, so that a cancel is seen even while the converter says nothing;
    // only the process this window started is ended.
    if (ConvertCancel != 0) {
      converter.End();
      break;
    }
    // ended is taken before the read. Once it is true, an empty read means the pipe holds nothing
    // more.
    const bool ended = converter.Wait(0);
    if (converter.ReadOutput(chunk, 256) == TChildProcess::TRead::Data) {
      // Cuts the chunk at its first NUL byte before it is appended.
      chunk.resize(strnlen(chunk.data(), chunk.size()));
      output += chunk;
      partLine += chunk;
      readLines(false);
      // No wait after data, so a talkative converter is drained without 50 ms pauses.
      Pump();
      continue;
    }
    // Everything an ended converter wrote is read by now.
    if (ended) {
      readLines(true);
      break;
    }
    Pump();
    // Sleeps at most OutputPollMs and returns early if the process ends.
    converter.Wait(OutputPollMs);
  }
  // After a cancel this is the code of the ended process. Convert looks at it only when no cancel
  // came.
  return static_cast<int>(converter.ExitCode());
}

void TUniForm14::Convert(int page, const Target& target)
{
  // Pump lets another convert click re-enter here, and this guard turns it away.
  if (converting_) return;  // one conversion at a time
  converting_ = true;
  const PageInfo& info = Pages[page];
  TCustomListView* list = PageList(page);
  auto* skipBox = dynamic_cast<TUniCheckBox*>(FindComponent(L"UniCheckBox" + std::to_wstring(info.skipBox)));
  auto* deleteBox = dynamic_cast<TUniCheckBox*>(FindComponent(L"UniCheckBox" + std::to_wstring(info.deleteBox)));
  // Quoted so a tool path with spaces stays one argument.
  const std::string tool = "\"" + WideToString(ConverterPath()) + "\"";
  std::wstring interrupted;  // the output being written when a cancel came

  // Cleared before the run, so a cancel from the previous run does not stop this one.
  ConvertCancel = 0;
  SetConvertButtonsEnabled(false);
  // During a run only the cancel button is usable.
  UniButton1->SetEnabled(true);
  try {
    TListItems* items = list->Items();
    if (items->Count() == 0) {
      WideMessageBox(L"没有找到可以转换的文件", ConvertCaption, MB_ICONINFORMATION);
    } else if (!WideFileExists(ConverterPath())) {
      // Nothing can be converted: said once, and no row counts as done.
      const std::wstring text = L"没有找到转换组件" + ConverterPath() + L",无法转换";
      Label2->SetCaption(text);
      WideMessageBox(text.c_str(), ConvertCaption, MB_ICONWARNING);
    } else {
      int unmade = 0;  // checked rows that gave no output
      int checked = 0;
      for (int i = 0; i < items->Count(); ++i) {
        if (items->Item(i)->Checked()) ++checked;
        // Every row, checked or not, starts from image 0.
        items->Item(i)->SetImageIndex(0);
      }
      std::map<int, int> firstRowOfSlot;
      // Walks backwards, so each slot ends up mapped to its lowest row. For example, rows with
      // slots 5, 7, 5, 7 give {5:0, 7:1}.
      for (int i = items->Count() - 1; i >= 0; --i) firstRowOfSlot[SlotFromRowText(items->Item(i)->Caption())] = i;
      // The overall bar counts checked rows only.
      UniProgressBar11->SetMax(checked);
      UniProgressBar11->SetPosition(0);
      ProgressBar1->SetPosition(0);
      Pump();
      // A cancel is seen here between rows. Within a row, RunFfmpegCaptured sees it.
      for (int i = 0; i < items->Count() && ConvertCancel == 0; ++i) {
        TListItem* row = items->Item(i);
        if (!row->Checked()) continue;
        const std::wstring n = std::to_wstring(i + 1);
        try {
          const int slot = SlotFromRowText(row->Caption());
          if (slot < 0) throw EConvertError(L"No task " + row->Caption());
          const std::wstring fileName = Tasks[slot].FileName.Get();
          // Sub-item 3 is the row's folder, without a trailing backslash.
          const std::wstring folder = row->SubItemText(3);
          WideForceDirectories(folder + L"\\" + OutputFolderName);
          const std::wstring input = InputPath(info.input, folder + fileName, row->SubItemText(4));
          if (input.empty()) {
            // Gone from disk since the list was filled: nothing to run.
            UniProgressBar11->SetPosition(UniProgressBar11->Position() + 1);
            ++unmade;
            continue;
          }
          // A task's later rows (its other files) name their outputs after
          // their own extension too: no conversion overwrites another's.
          const std::wstring ownName =
              firstRowOfSlot[slot] == i ? fileName : fileName + input.substr((folder + fileName).size());
          const std::wstring output = folder + OutputFolderName + ownName + target.ext;
          const std::wstring status = L"正在转换第" + n + L"个文件为" + target.word + L"......";
          // With skip checked, an existing output counts as done without running the converter.
          if (skipBox->Checked() && WideFileExists(output)) {
            Label2->SetCaption(status);
            row->SetImageIndex(1);
            UniProgressBar11->SetPosition(UniProgressBar11->Position() + 1);
            ProgressBar1->SetPosition(ProgressBar1->Max());
            Pump();
            // The original is deleted even though nothing was converted this time.
            if (deleteBox->Checked()) WideDeleteFile(input);
            continue;
          }
          // Without skip, the old output goes first, so the made test below reflects this run
          // only.
          if (!skipBox->Checked()) WideDeleteFile(output);
          Label2->SetCaption(status);
          Pump();
          const std::string commandLine = tool + target.head + " \"" + WideToString(input) + "\"  " +
                                          target.options + " \"" + WideToString(output) + "\"  ";
          // Set before the run and cleared only when no cancel came. On a cancel it names the
          // partial output deleted at the end.
          interrupted = output;
          std::string console;
          const int exitCode = RunFfmpegCaptured(commandLine, SW_HIDE, console);
          if (ConvertCancel == 0) {
            interrupted.clear();
            UniProgressBar11->SetPosition(UniProgressBar11->Position() + 1);
            ProgressBar1->SetPosition(0);
            // A failed conversion counts as done, but only a made file
            // marks the row and may replace its original.
            const bool made = exitCode == 0 && WideFileExists(output);
            if (made) row->SetImageIndex(1);
            if (!made) ++unmade;
            Pump();
            // The converter has ended: the original is free.
            if (made && deleteBox->Checked()) WideDeleteFile(input);
          }
          if (ConvertCancel == 0) Pump();
        } catch (const std::exception&) {
          ++unmade;
          WideMessageBox((L"转换第" + n + L"个文件时出现错误").c_str(), Application->Title().c_str(), MB_OK);
        }
      }
      // A cancel is reported in the status line only, with no message box.
      if (ConvertCancel != 0) {
        Label2->SetCaption(L"转换过程被取消");
      } else if (unmade > 0) {
        const std::wstring text = L"转换结束,有" + std::to_wstring(unmade) + L"个文件没有转换成功";
        Label2->SetCaption(text);
        UniProgressBar11->SetPosition(UniProgressBar11->Max());
        WideMessageBox(text.c_str(), ConvertCaption, MB_ICONWARNING);
      } else {
        Label2->SetCaption(L"全部转换完毕");
        UniProgressBar11->SetPosition(UniProgressBar11->Max());
        ProgressBar1->SetPosition(ProgressBar1->Max());
        WideMessageBox(L"转换全部完毕\r\r要浏览转换后的文件,请先选择文件,再点击右边的\"打开保存合转换的目录\"按钮", L"合并",
                       MB_ICONINFORMATION);
      }
      Pump();
    }
  } catch (...) {
    // The tidying below runs however the command ends.
    try {
      Application->HandleException(this);
    } catch (...) {
    }
  }
  Pump();
  UniButton1->SetEnabled(false);
  // The converter a cancel cut short has ended (RunFfmpegCaptured ends it):
  // its unfinished output can go.
  if (ConvertCancel != 0 && !interrupted.empty()) WideDeleteFile(interrupted);
  SetConvertButtonsEnabled(true);
  // Cleared last, after the buttons are back.
  converting_ = false;
}

// Page 0 takes FLV-family inputs, page 1 MP4, page 2 FLV only, page 3 MP4 again (see Pages).
void TUniForm14::UniBitBtn1Click(TObject*) { Convert(0, To3gp); }
void TUniForm14::UniBitBtn2Click(TObject*) { Convert(0, ToMp4); }
void TUniForm14::UniBitBtn3Click(TObject*) { Convert(0, ToAvi); }
void TUniForm14::UniBitBtn13Click(TObject*) { Convert(1, To3gp); }
void TUniForm14::UniBitBtn14Click(TObject*) { Convert(1, ToFlv); }
void TUniForm14::UniBitBtn15Click(TObject*) { Convert(1, ToAvi); }
void TUniForm14::UniBitBtn21Click(TObject*) { Convert(2, MergedTo3gp); }
void TUniForm14::UniBitBtn22Click(TObject*) { Convert(2, MergedToMp4); }
void TUniForm14::UniBitBtn23Click(TObject*) { Convert(2, MergedToAvi); }
void TUniForm14::UniBitBtn29Click(TObject*) { Convert(3, MergedMp4To3gp); }
void TUniForm14::UniBitBtn30Click(TObject*) { Convert(3, ToFlv); }
void TUniForm14::UniBitBtn31Click(TObject*) { Convert(3, MergedToAvi); }

// Pumps after each row, so a long list stays responsive while it is checked.
void TUniForm14::SelectAll(TCustomListView* list)
{
  for (int i = 0; i < list->Items()->Count(); ++i) {
    list->Items()->Item(i)->SetChecked(true);
    Pump();
  }
}

void TUniForm14::InvertSelection(TCustomListView* list)
{
  for (int i = 0; i < list->Items()->Count(); ++i) {
    TListItem* row = list->Items()->Item(i);
    row->SetChecked(!row->Checked());
    Pump();
  }
}

// Only highlighted rows change. The others keep their check marks.
void TUniForm14::CheckSelected(TCustomListView* list, bool checked)
{
  for (int i = 0; i < list->Items()->Count(); ++i) {
    TListItem* row = list->Items()->Item(i);
    if (row->Selected()) row->SetChecked(checked);
  }
}

void TUniForm14::UniBitBtn6Click(TObject*) { SelectAll(ListView1); }
void TUniForm14::UniBitBtn7Click(TObject*) { InvertSelection(ListView1); }
void TUniForm14::UniBitBtn8Click(TObject*) { CheckSelected(ListView1, true); }
void TUniForm14::UniBitBtn9Click(TObject*) { CheckSelected(ListView1, false); }
void TUniForm14::UniBitBtn5Click(TObject*) { SelectAll(UniListView1); }
void TUniForm14::UniBitBtn10Click(TObject*) { InvertSelection(UniListView1); }
void TUniForm14::UniBitBtn11Click(TObject*) { CheckSelected(UniListView1, true); }
void TUniForm14::UniBitBtn12Click(TObject*) { CheckSelected(UniListView1, false); }
void TUniForm14::UniBitBtn17Click(TObject*) { SelectAll(ListView2); }
void TUniForm14::UniBitBtn18Click(TObject*) { InvertSelection(ListView2); }
void TUniForm14::UniBitBtn19Click(TObject*) { CheckSelected(ListView2, true); }
void TUniForm14::UniBitBtn20Click(TObject*) { CheckSelected(ListView2, false); }
void TUniForm14::UniBitBtn25Click(TObject*) { SelectAll(UniListView2); }
void TUniForm14::UniBitBtn26Click(TObject*) { InvertSelection(UniListView2); }
void TUniForm14::UniBitBtn27Click(TObject*) { CheckSelected(UniListView2, true); }
void TUniForm14::UniBitBtn28Click(TObject*) { CheckSelected(UniListView2, false); }

// Opens the "转换\" folder of the focused row, creating it first if it is absent.
void TUniForm14::OpenOutputFolder(TCustomListView* list)
{
  if (list->ItemIndex() == -1) {
    WideMessageBox(L"请先选择一个视频文件", ConvertCaption, MB_ICONWARNING);
    return;
  }
  const std::wstring folder = list->Items()->Item(list->ItemIndex())->SubItemText(3) + L"\\" + OutputFolderName;
  if (!WideDirectoryExists(folder)) WideForceDirectories(folder);
  MainWindowLink().OpenInShell(folder);
}

void TUniForm14::UniBitBtn4Click(TObject*) { OpenOutputFolder(ListView1); }
void TUniForm14::UniBitBtn16Click(TObject*) { OpenOutputFolder(UniListView1); }

// Only raises the flag and shows the status. The running Convert sees it at its next poll and
// tidies up itself.
void TUniForm14::UniButton1Click(TObject*)
{
  ConvertCancel = -1;
  Label2->SetCaption(L"正在取消转换......");
  // The convert buttons come back once the running command has tidied up:
  // a second command must not start inside this one.
  Pump();
}

// Closing during a conversion cancels it as the cancel button would. The close action is not
// changed.
void TUniForm14::UniFormClose(TObject*, TCloseAction&)
{
  if (converting_) UniButton1Click(UniButton1);
}
