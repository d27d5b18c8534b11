#include "app/ResolutionDialog.h"

#include "platform/Win.h"

#include <cstring>

#include "engine/ServerSettings.h"
#include "app/AddTaskDialog.h"
#include "engine/ByteSize.h"
#include "engine/CodePage.h"
#include "engine/ParseReply.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "engine/UrlCodec.h"
#include "platform/FolderFiles.h"
#include "platform/SysUtils.h"
#include "widgets/UniListView.h"

TUniForm19* UniForm19 = nullptr;

namespace {

RegisterComponentClass<TUniForm19> registerForm;

// What a new task's file on disk may be called.
const wchar_t* const MediaExtensions[] = {L".flv", L".mp4", L".f4v", L".m4v", L".3gp",
                                          L".rm",  L".webm", L".wmv", L".fmv"};

}  // namespace

void TUniForm19::Publish(TPublisher<TUniForm19>& p)
{
  p.Field(L"UniLabel1", &TUniForm19::UniLabel1);
  p.Field(L"UniLabel2", &TUniForm19::UniLabel2);
  p.Field(L"UniEdit1", &TUniForm19::UniEdit1);
  p.Field(L"UniComboBox1", &TUniForm19::UniComboBox1);
  p.Field(L"UniButton1", &TUniForm19::UniButton1);
  p.Field(L"UniSpeedButton1", &TUniForm19::UniSpeedButton1);
  p.Method(L"UniButton1Click", &TUniForm19::UniButton1Click);
  p.Method(L"UniButton2Click", &TUniForm19::UniButton2Click);
  p.Method(L"UniSpeedButton1Click", &TUniForm19::UniSpeedButton1Click);
}

std::wstring TUniForm19::TaskText(int index)
{
  const std::wstring name = UniEdit1->Text();
  // The values as narrow text, as the parse service would send them.
  auto narrow = [](const std::wstring& s) { return AnsiToWideCP(WideToAnsiCP(s, 936), 936); };
  std::wstring text;
  text += L"<R>" + narrow(name) + L"\r\n";
  text += L"<$>\r\n";
  text += L"<N>" + narrow(name) + L"\r\n";
  text += L"<F>\r\n";
  text += L"<X>" + IntToStrW(index) + L"\r\n";
  text += L"<P>Dirizaz\r\n";
  text += L"<U>" + AnsiToWideCP(UrlDecode(DirizazAddresses[index]), 936) + L"\r\n";
  text += L"<&>\r\n";
  return text;
}

void TUniForm19::UniButton1Click(TObject*)
{
  const int index = UniComboBox1->ItemIndex();
  // Nothing chosen, or a choice the address list does not have.
  if (index < 0 || index >= DirizazAddresses.Count()) return;
  Hide();
  const TAddTaskOptions options = UniForm8 ? UniForm8->AddTaskOptions() : TAddTaskOptions();
  const std::wstring pageAddress = UniForm8 ? UniForm8->UniEdit1->Text() : std::wstring();
  const bool startNow = UniForm8 && UniForm8->UniCheckBox1->Checked();

  AddResults.clear();
  AddResultCount = 0;
  ParseReplyText(TaskText(index), options);

  // From now on tasks take no tags from the server settings.
  TServerSettings settings = ServerSettings();
  settings.ServerTagS.clear();
  settings.ServerTagZ = std::string(1, '5');  // not a literal: gcc 12 warns falsely on it
  settings.ServerTagL.clear();
  SetServerSettings(settings);

  const TAddTaskHost& host = AddTaskHost();
  TUniListView* downloading = host.downloading ? host.downloading() : nullptr;
  TUniListView* downloaded = host.downloaded ? host.downloaded() : nullptr;
  try {
    for (int k = 0; k < AddResultCount; ++k) {
      Rmusic record = AddResults[static_cast<size_t>(k)];
      record.TagR = StringToWide(settings.ServerTagS);
      record.NoResume = StringToWide(settings.ServerTagL);
      record.TagB = pageAddress;
      record.TagI = "";
      record.State = StateStopped;
      record.TagBOM = DirizazTaskMark;
      int slot = 0;
      try {
        slot = Tasks.Append(record);
      } catch (const ETaskListFull&) {
        // Told once for the add, however many tasks it brought.
        WideMessageBox(TaskListFullText(record.Title.Get()).c_str(), L"添加任务失败", MB_ICONWARNING);
        break;
      }
      Rmusic& task = Tasks[slot];

      const TTaskFiles files = ScanTaskFiles(task.Folder.Get() + task.FileName.Get(), MediaExtensions,
                                             MediaExtensions, FileSizeOnDisk);
      if (!files.ext.empty()) task.Ext = files.ext;
      // A task whose file is complete already joins the downloaded list at
      // the top, where every row arriving there goes, and is brought into
      // view: at the bottom of a long list, below the downloads that finish
      // meanwhile, or above the rows of a list scrolled down, nobody sees it.
      // The log names the file it was taken for, since nothing is fetched.
      if (files.complete && downloaded) {
        TUniListItem* row = downloaded->Items()->Insert(0);
        FillTaskRow(row, task, slot, files, RowDownloaded);
        row->MakeVisible(false);
        if (host.addLogLine)
          host.addLogLine(L"文件已经存在,不再下载: " + task.FileName.Get() + task.Ext.Get(), 2);
      } else if (!files.complete && downloading)
        FillTaskRow(downloading->Items()->Add(), task, slot, files, startNow ? RowWaiting : RowStopped);
    }
  } catch (...) {
    // What was added so far stays.
  }
  SaveTaskList();
  Close();
}

void TUniForm19::UniButton2Click(TObject*)
{
  Close();
}

void TUniForm19::Dispatch(TMessage& msg)
{
  TUniForm::Dispatch(msg);
  if (msg.Msg != CM_DIALOGKEY || msg.WParam != VK_ESCAPE || msg.Result != 0) return;
  Close();
  msg.Result = 1;
}

bool PutTextOnClipboard(const std::wstring& text)
{
  if (!OpenClipboard(nullptr)) return false;
  bool ok = false;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* at = GlobalLock(memory)) {
      std::memcpy(at, text.c_str(), bytes);
      GlobalUnlock(memory);
      ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!ok) GlobalFree(memory);
  }
  CloseClipboard();
  return ok;
}

void TUniForm19::UniSpeedButton1Click(TObject*)
{
  try {
    const int index = UniComboBox1->ItemIndex();
    if (index < 0 || index >= DirizazAddresses.Count()) throw Exception(L"no format chosen");
    if (!PutTextOnClipboard(AnsiToWideCP(UrlDecode(DirizazAddresses[index]), 936)))
      throw Exception(L"clipboard");
    WideMessageBox(L"地址已经复制到剪贴板", L"复制成功", 0);
  } catch (...) {
    WideMessageBox(L"复制地址失败", L"失败", MB_ICONERROR);
  }
}
