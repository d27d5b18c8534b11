// The main window's task commands and list handlers. They never start or
// stop a worker themselves: they change the row's state column and the
// record's State, StopFlag, RtmpStop and RestartBlocked, which the scheduler,
// the progress tick and the workers act on.
#include <algorithm>
#include <vector>

#include "engine/ProxyBlock.h"
#include "app/ProxyDialog.h"
#include "app/AddTaskDialog.h"
#include "app/MainWindow.h"
#include "app/MainWindowLink.h"
#include "app/MainWindowServices.h"
#include "engine/CodePage.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "engine/UrlCodec.h"
#include "platform/Application.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "widgets/UniSysUtils.h"

namespace {

// Sub-items of a task row (the caption is the row number).
enum { SubName = 0, SubSource = 1, SubSize = 2, SubDone = 3, SubPercent = 4, SubSpeed = 5, SubAddress = 6, SubState = 7,
       SubSlot = 8 };

constexpr WORD KeyDelete = VK_DELETE;

// The record of a row; a row whose hidden column names no slot raises, so
// that the handler's guard skips it.
Rmusic& TaskOf(TUniListItem* row)
{
  const int slot = SlotFromRowText(RowCell(row, SubSlot));
  if (slot < 0) throw EListError(L"The row names no task");
  return Tasks[slot];
}

// Rows of a list whose selected state is set, in row order. Only for
// commands that let no message in while they hold them.
std::vector<TUniListItem*> SelectedRows(TUniListView* list)
{
  std::vector<TUniListItem*> rows;
  TUniListItems* items = list->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (items->Item(i)->Selected()) rows.push_back(items->Item(i));
  return rows;
}

// A task of a list held by its slot. Commands that let messages in hold
// these, never rows: the progress tick that runs meanwhile moves and
// deletes rows, and a row held across it may be freed memory.
struct HeldTask {
  int slot;
  int at;  // where its row was last seen
};

enum class TWhichRows { All, Selected };

// The tasks of a list's rows (all or the selected ones), in row order. A
// row whose hidden column names no task is left out.
std::vector<HeldTask> HoldTasks(TUniListView* list, TWhichRows which)
{
  std::vector<HeldTask> held;
  TUniListItems* items = list->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TUniListItem* row = items->Item(i);
    if (which == TWhichRows::Selected && !row->Selected()) continue;
    const int slot = SlotFromRowText(RowCell(row, SubSlot));
    if (Tasks.IsSlot(slot)) held.push_back({slot, i});
  }
  return held;
}

// The held task's row as the list is now, or null once the task has left
// the list. Rows above it may have gone, so it is looked for from where it
// was upwards first, then below.
TUniListItem* RowOf(TUniListView* list, HeldTask& held)
{
  TUniListItems* items = list->Items();
  const int count = items->Count();
  auto found = [&](int i) {
    if (SlotFromRowText(RowCell(items->Item(i), SubSlot)) != held.slot) return false;
    held.at = i;
    return true;
  };
  for (int i = std::min(held.at, count - 1); i >= 0; --i)
    if (found(i)) return items->Item(i);
  for (int i = held.at + 1; i < count; ++i)
    if (found(i)) return items->Item(i);
  return nullptr;
}

template <typename F>
void Guarded(F&& body)
{
  try {
    body();
  } catch (...) {
  }
}

void ProcessMessages()
{
  Application->ProcessMessages();
}

// Pauses a held task whose row is downloading or waiting, as pause-all
// does; false when its row is gone or neither.
bool PauseHeldTask(TUniForm1& form, HeldTask& held)
{
  TUniListItem* row = RowOf(form.ListView1, held);
  if (!row) return false;
  const std::wstring state = RowState(row);
  if (state != RowDownloading && state != RowWaiting) return false;
  Rmusic& task = Tasks[held.slot];
  // A task moved to the trash stays on its way there (its row waits only
  // for the progress tick): a pause, the close's too, does not undo it.
  if (task.State.Get() == StateDeleted) return false;
  task.StopFlag = -1;
  task.RtmpStop = -1;
  task.State = StatePaused;
  if (state == RowDownloading && task.ThreadExists != 0) task.RestartBlocked = -1;
  ProcessMessages();
  if (!(row = RowOf(form.ListView1, held))) return true;
  SetRowCell(row, SubState, RowPaused);
  form.AddLogLine(L"暂停下载: " + RowCell(row, SubName) + L"-" + RowCell(row, SubSource), 1);
  ProcessMessages();
  return true;
}

// The DirIzaz page a task was added from (kept as it was typed, read as
// the add-task dialog reads it), or empty for a task of the parse
// service's road: only the former can be re-parsed.
std::wstring WatchPageOf(const Rmusic& task)
{
  const std::wstring typed = Trim(task.TagB.Get());
  if (task.TagBOM.Get() != DirizazTaskMark || typed.empty()) return std::wstring();
  return AnsiToWideCP(TUniForm8::NormalisePageAddress(typed), 936);
}

// Ctrl and nothing else.
bool OnlyCtrl(TShiftState shift)
{
  return shift == TShiftState{ssCtrl};
}

bool IsKeyA(WORD key)
{
  return key == 'A' || key == 'a';
}

void SelectAllAndFocus(TUniListView* list)
{
  list->SelectAll();
  ProcessMessages();
  Guarded([list] { list->SetFocus(); });
}

// Asks the task's worker to stop and the progress tick to move the row to
// the trash.
void MarkDeleted(Rmusic& task)
{
  task.StopFlag = -1;
  task.RtmpStop = -1;
  task.State = StateDeleted;
}

const wchar_t* const VideoSearchAddress = L"http://video.baidu.com/v?&word=";
const wchar_t* const SecondSearchAddress = L"http://www.google.com/videohp?q=";
// The maker's microblog page lives on the maker's own web site.
const wchar_t* const MicroblogPath = L"/microblog";

std::wstring SearchAddress(const wchar_t* start, const std::wstring& name)
{
  return start + StringToWide(UrlEncode(WideToAnsiCP(name, 936)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Start and pause

void TUniForm1::UniBitBtn3Click(TObject*)
{
  Guarded([this] {
    for (HeldTask& held : HoldTasks(ListView1, TWhichRows::Selected)) {
      Guarded([&] {
        Rmusic& task = Tasks[held.slot];
        ProcessMessages();
        SetDownloadStarted(-1);
        TUniListItem* row = RowOf(ListView1, held);
        if (!row) return;
        const std::wstring state = RowState(row);
        if ((state == RowPaused || state == RowStopped || state == RowFailed) && task.ThreadExists == 0) {
          task.StopFlag = 0;
          // A failed record would turn the row back to "失败" at the next
          // progress tick before the scheduler could start it.
          if (task.State.Get() == StateFailed) task.State = StateWaiting;
          SetRowCell(row, SubState, RowWaiting);
        }
      });
    }
  });
}

void TUniForm1::UniBitBtn1Click(TObject*)
{
  Guarded([this] {
    ProcessMessages();
    SetDownloadStarted(-1);
    TUniListItems* items = ListView1->Items();
    for (int i = 0; i < items->Count(); ++i) {
      Guarded([&] {
        TUniListItem* row = items->Item(i);
        Rmusic& task = TaskOf(row);
        task.WorkerMode = 1;
        if (Trim(task.CurrentUrl.Get()).empty()) task.CurrentUrl = RowCell(row, SubAddress);
      });
    }
    for (HeldTask& held : HoldTasks(ListView1, TWhichRows::All)) {
      Guarded([&] {
        Rmusic& task = Tasks[held.slot];
        TUniListItem* row = RowOf(ListView1, held);
        if (!row) return;
        if (RowState(row) == RowPaused && task.ThreadExists == 0) {
          SetRowCell(row, SubState, RowWaiting);
          task.StopFlag = 0;
          ProcessMessages();
          if (!(row = RowOf(ListView1, held))) return;
        }
        if (RowState(row) == RowStopped && task.ThreadExists == 0) {
          SetRowCell(row, SubState, RowWaiting);
          task.StopFlag = 0;
          ProcessMessages();
        }
      });
    }
  });
}

void TUniForm1::UniBitBtn2Click(TObject*)
{
  UniBitBtn2->SetEnabled(false);
  Timer1->SetEnabled(false);
  ProcessMessages();
  Guarded([this] {
    for (HeldTask& held : HoldTasks(ListView1, TWhichRows::All))
      Guarded([&] { PauseHeldTask(*this, held); });
  });
  UniBitBtn2->SetEnabled(true);
  Timer1->SetEnabled(true);
}

void TUniForm1::UniBitBtn4Click(TObject*)
{
  UniBitBtn4->SetEnabled(false);
  Guarded([this] {
    for (HeldTask& held : HoldTasks(ListView1, TWhichRows::Selected)) {
      Guarded([&] {
        Rmusic& task = Tasks[held.slot];
        TUniListItem* row = RowOf(ListView1, held);
        if (!row) return;
        task.StopFlag = -1;
        task.RtmpStop = -1;
        if (RowState(row) == RowDownloading && task.ThreadExists != 0) task.RestartBlocked = -1;
        ProcessMessages();
        // A task that finished or was deleted meanwhile keeps what it is.
        if (!RowOf(ListView1, held) || task.State.Get() == StateDeleted) return;
        task.State = StatePaused;
        ProcessMessages();
        if (!(row = RowOf(ListView1, held))) return;
        const std::wstring state = RowState(row);
        if (state == RowDownloading || state == RowWaiting) {
          SetRowCell(row, SubState, RowPaused);
          AddLogLine(L"暂停下载: " + RowCell(row, SubName) + L"-" + RowCell(row, SubSource) + L" 等待重试", 1);
        }
        ProcessMessages();
      });
    }
  });
  UniBitBtn4->SetEnabled(true);
}

void TUniForm1::ListView1DblClick(TObject*)
{
  Guarded([this] {
    TUniListItem* row = ListView1->ItemFocused();
    if (!row) return;
    std::wstring state = RowState(row);
    if (state == RowPaused || state == RowStopped || state == RowFailed) {
      ProcessMessages();
      UniBitBtn3Click(UniBitBtn3);
    }
    if (!(row = ListView1->ItemFocused())) return;
    // As its menu item: nothing while play is disabled for the user's locale.
    if (RowState(row) == RowDownloaded) N5->Click();
    if (!(row = ListView1->ItemFocused())) return;
    if (RowState(row) == RowDownloading) UniBitBtn4Click(UniBitBtn4);
  });
}

void TUniForm1::ListView1KeyDown(TObject*, WORD& key, TShiftState shift)
{
  if (key == KeyDelete && !OnlyCtrl(shift)) {
    UniBitBtn10Click(UniBitBtn10);
  } else if (OnlyCtrl(shift) && IsKeyA(key)) {
    ListView1->SelectAll();
    Guarded([this] { ListView1->SetFocus(); });
    ProcessMessages();
  }
}

void TUniForm1::N26Click(TObject*)
{
  Guarded([this] {
    for (TUniListItem* row : SelectedRows(ListView1)) {
      Guarded([&] {
        Rmusic& task = TaskOf(row);
        if (task.State.Get() != StateFailed) return;
        task.StopFlag = 0;
        task.State = StateWaiting;
        SetRowCell(row, SubState, RowWaiting);
        row->SetImageIndex(RowImageWaiting);
      });
    }
  });
}

// ---------------------------------------------------------------------------
// Delete and restore

void TUniForm1::UniBitBtn10Click(TObject*)
{
  switch (UniPageControl3->ActivePageIndex()) {
    case 0:
      Guarded([this] {
        for (TUniListItem* row : SelectedRows(ListView1)) Guarded([&] { MarkDeleted(TaskOf(row)); });
        SaveTaskList();
      });
      break;
    case 1:
      N19Click(N19);
      break;
    case 2:
      N22Click(N22);
      break;
    default:
      break;
  }
}

void TUniForm1::N16Click(TObject*)
{
  Guarded([this] {
    for (int i = ListView1->Items()->Count() - 1; i >= 0; --i)
      Guarded([&] { MarkDeleted(TaskOf(ListView1->Items()->Item(i))); });
    SaveTaskList();
  });
}

void TUniForm1::N19Click(TObject*)
{
  Guarded([this] {
    for (TUniListItem* row : SelectedRows(UniListView2)) Guarded([&] { MarkDeleted(TaskOf(row)); });
    SaveTaskList();
  });
}

void TUniForm1::UniListView2KeyDown(TObject*, WORD& key, TShiftState shift)
{
  if (OnlyCtrl(shift)) {
    if (IsKeyA(key)) SelectAllAndFocus(UniListView2);
    return;
  }
  if (key != KeyDelete) return;
  // The progress tick moves the rows; the list file is written later.
  for (TUniListItem* row : SelectedRows(UniListView2)) {
    Guarded([&] {
      Rmusic& task = TaskOf(row);
      task.StopFlag = -1;
      task.State = StateDeleted;
    });
  }
}

void TUniForm1::UniBitBtn26Click(TObject*)
{
  for (TUniListItem* row : SelectedRows(UniListView3)) {
    Guarded([&] {
      Rmusic& task = TaskOf(row);
      // A worker the task had before its delete may still wait for an
      // answer: the task is tried again by a worker of its own.
      TakeFromWorker(task);
      task.StopFlag = 0;
      task.State = StateRestored;
    });
  }
}

void TUniForm1::N22Click(TObject*)
{
  if (UniListView3->SelCount() > 0) ShowDeleteSelectedDialog();
}

void TUniForm1::UniListView3KeyDown(TObject*, WORD& key, TShiftState shift)
{
  if (key == KeyDelete && !OnlyCtrl(shift)) {
    ShowDeleteSelectedDialog();
  } else if (OnlyCtrl(shift) && IsKeyA(key)) {
    SelectAllAndFocus(UniListView3);
  }
}

void TUniForm1::UniBitBtn25Click(TObject*)
{
  ShowDeleteAllDialog();
}

void TUniForm1::N24Click(TObject*)
{
  ShowDeleteAllDialog();
}

// ---------------------------------------------------------------------------
// Play, open, copy, search

void TUniForm1::UniListView2DblClick(TObject*)
{
  N18Click(N18);
}

void TUniForm1::N18Click(TObject*)
{
  Guarded([this] {
    TUniListItem* row = UniListView2->ItemFocused();
    if (!row || RowCell(row, SubPercent) != L"100%") return;
    Rmusic& task = TaskOf(row);
    const std::wstring path = task.Folder.Get() + task.FileName.Get() + task.Ext.Get();
    if (WideFileExists(path)) ShellOpen(path, TShellMode::Open);
  });
}

void TUniForm1::N5Click(TObject*)
{
  Guarded([this] {
    TUniListItem* row = ListView1->ItemFocused();
    if (!row || RowCell(row, SubPercent) != L"100%") return;
    Rmusic& task = TaskOf(row);
    // The file as its worker named it: by the naming options of its add, not
    // always id, source and title.
    const std::wstring base = task.Folder.Get() + task.FileName.Get();
    for (const wchar_t* ext : {L".flv", L".mp4"})
      if (WideFileExists(base + ext)) ShellOpen(base + ext, TShellMode::Open);
  });
}

void TUniForm1::N20Click(TObject*)
{
  Guarded([this] {
    TUniListItem* row = UniListView2->ItemFocused();
    if (!row) return;
    Rmusic& task = TaskOf(row);
    const std::wstring path = task.Folder.Get() + task.FileName.Get() + task.Ext.Get();
    if (WideFileExists(path)) ShellOpen(path, TShellMode::SelectInFolder);
  });
}

void TUniForm1::N10Click(TObject*)
{
  Guarded([this] {
    if (TUniListItem* row = ListView1->ItemFocused()) ShellOpen(TaskOf(row).Folder.Get(), TShellMode::Open);
  });
}

void TUniForm1::N17Click(TObject*)
{
  Guarded([this] {
    if (TUniListItem* row = ListView1->ItemFocused()) ShellOpen(TaskOf(row).TagF.Get(), TShellMode::Open);
  });
}

void TUniForm1::N11Click(TObject*)
{
  Guarded([this] {
    if (TUniListItem* row = ListView1->Selected())
      CopyTextToClipboard(WideToAnsiCP(Trim(RowCell(row, SubAddress)), 936));
  });
}

void TUniForm1::N13Click(TObject*)
{
  Guarded([this] {
    if (TUniListItem* row = ListView1->ItemFocused())
      ShellOpen(SearchAddress(VideoSearchAddress, RowCell(row, SubName)), TShellMode::Open);
  });
}

void TUniForm1::N14Click(TObject*)
{
  Guarded([this] {
    if (TUniListItem* row = ListView1->ItemFocused())
      ShellOpen(SearchAddress(SecondSearchAddress, RowCell(row, SubName)), TShellMode::Open);
  });
}

// ---------------------------------------------------------------------------
// Selection and view

void TUniForm1::UniBitBtn6Click(TObject*)
{
  ListView1->SelectAll();
}

void TUniForm1::N55Click(TObject*)
{
  ListView1->SelectAll();
}

void TUniForm1::UniBitBtn7Click(TObject*)
{
  TUniListItems* items = ListView1->Items();
  for (int i = 0; i < items->Count(); ++i) items->Item(i)->SetSelected(!items->Item(i)->Selected());
}

void TUniForm1::UniBitBtn20Click(TObject*)
{
  const bool show = !UniPanel4->Visible();
  UniPanel4->SetVisible(show);
  UniBitBtn20->SetCaption(show ? L"隐藏更多设置" : L"显示更多设置");
}

void TUniForm1::UniPanel7Click(TObject*)
{
  if (UniPanel7->Caption() == L"显示消息") {
    UniPanel6->SetVisible(true);
    UniPanel7->SetCaption(L"隐藏消息");
    // The newest line in view: lines added while the log was hidden could
    // not scroll it.
    TUniListItems* lines = UniListView1->Items();
    if (lines->Count() > 0) lines->Item(lines->Count() - 1)->MakeVisible(false);
  } else {
    UniPanel6->SetVisible(false);
    UniPanel7->SetCaption(L"显示消息");
  }
  ProcessMessages();
}

void TUniForm1::UniListView1Change(TObject*, TListItem*, TItemChange)
{
  Guarded([this] {
    UniListView1->Scroll(0, 10000);
    UniListView1->Repaint();
  });
}

void TUniForm1::UniListView1CustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState, bool&)
{
  struct Colours {
    TColor brush, font;
  };
  static const Colours table[] = {
      {static_cast<TColor>(0x80D5B3), static_cast<TColor>(0x008000)},
      {static_cast<TColor>(0xBBBBFF), static_cast<TColor>(0x0000FF)},
      {static_cast<TColor>(0xFEF5E7), static_cast<TColor>(0xFF0000)},
      {static_cast<TColor>(0xB0FFFF), static_cast<TColor>(0x000000)},
  };
  const int image = item->ImageIndex();
  if (image < 0 || image > 3) return;
  sender->Canvas()->Brush()->SetColor(table[image].brush);
  sender->Canvas()->Font()->SetColor(table[image].font);
}

void TUniForm1::UniFormKeyDown(TObject*, WORD& key, TShiftState shift)
{
  // In a text field (the settings' boxes) Ctrl+A selects the field's text.
  if (!OnlyCtrl(shift) || !IsKeyA(key) || IsTextField(ActiveControl())) return;
  switch (UniPageControl3->ActivePageIndex()) {
    case 0:
      SelectAllAndFocus(ListView1);
      break;
    case 1:
      SelectAllAndFocus(UniListView2);
      break;
    default:
      break;
  }
}

void TUniForm1::UniPageControl3Change(TObject*)
{
  Guarded([this] {
    if (UniPageControl3->ActivePageIndex() == 3 && WebBrowser1->LocationURL().empty())
      WebBrowser1->Navigate(std::wstring(MakerSiteAddress) + L"/goagent_edu.php");
  });
}

// ---------------------------------------------------------------------------
// Settings

void TUniForm1::UniCheckBox4Click(TObject*)
{
  if (!UniCheckBox4->Checked()) {
    UniCheckBox2->SetCheckedProp(false);
    UniCheckBox2->SetEnabled(false);
  } else {
    UniCheckBox2->SetEnabled(true);
  }
  SaveChangedSettings();
}

void TUniForm1::UniComboBox1Select(TObject*)
{
  Guarded([this] {
    const std::wstring text = UniComboBox1->Text();
    SetSpeedLimitValue(text == L"无限制" ? -1 : StrToInt64(text + L"000"));
  });
  SaveChangedSettings();
}

void TUniForm1::SpinEdit1Change(TObject*)
{
  // The scheduler reads the value at each tick.
  SaveChangedSettings();
}

void TUniForm1::SettingChange(TObject*)
{
  SaveChangedSettings();
}

void TUniForm1::UniCheckBox6Click(TObject*)
{
  const bool disabled = UniCheckBox6->Checked();
  SetProxyEditorsEnabled(!disabled);
  UniCheckBox7->SetEnabled(!disabled);
  SetProxyInUse(!disabled);
}

namespace {

// What the store answered, told to the user; a registry that cannot be
// written ends the program.
void ReportProxyStore(TProxyStore result, const wchar_t* savedText, TWinControl* portEdit)
{
  switch (result) {
    case TProxyStore::Stored:
      WideMessageBox(savedText, ProxyCaption, MB_ICONINFORMATION);
      break;
    case TProxyStore::Failed:
      WideMessageBox(RegistryWriteFailedText, RegistryWriteFailedCaption, MB_ICONERROR);
      EndProgram();
      break;
    case TProxyStore::BadPort:
      RefuseProxyPort(portEdit);
      break;
    case TProxyStore::NothingToStore:
      break;
  }
}

}  // namespace

TProxyEditorState TUniForm1::ProxyPanelState() const
{
  TProxyEditorState state;
  state.host = UniEdit1->Text();
  state.port = UniEdit2->Text();
  state.username = UniEdit3->Text();
  state.password = UniEdit4->Text();
  state.disabled = UniCheckBox6->Checked();
  state.socks5 = UniCheckBox7->Checked();
  return state;
}

void TUniForm1::UniButton1Click(TObject*)
{
  const TProxyStore result = StoreProxySettings(ProxyPanelState());
  // The edits show the values as stored.
  if (result == TProxyStore::Stored) ShowProxySettings();
  ReportProxyStore(result, ProxySavedText, UniEdit2);
}

void TUniForm1::UniButton2Click(TObject*)
{
  std::wstring host, port;
  switch (SystemProxyForEditors(host, port)) {
    case TSystemProxy::None:
      WideMessageBox(NoSystemProxyText, ProxyCaption, MB_ICONINFORMATION);
      return;
    case TSystemProxy::NoHttpProxy:
      WideMessageBox(NoSystemHttpProxyText, ProxyCaption, MB_ICONINFORMATION);
      return;
    case TSystemProxy::Found:
      break;
  }
  SetProxyEditorsEnabled(true);
  UniCheckBox6->SetCheckedProp(false);
  UniCheckBox7->SetCheckedProp(false);
  UniCheckBox7->SetEnabled(true);
  SetProxyInUse(true);
  UniEdit1->SetText(host);
  UniEdit2->SetText(port);
  ReportProxyStore(StoreProxySettings(ProxyPanelState()), SystemProxyTakenText, UniEdit2);
}

// ---------------------------------------------------------------------------
// Other windows, links and the notification area

void TUniForm1::UniBitBtn11Click(TObject*)
{
  ShowProxyDialog();
}

void TUniForm1::UniBitBtn29Click(TObject*)
{
  Guarded([this] {
    const std::wstring proxy = ProxyInForceLabel();
    // One add-task dialog at a time: the open one comes to the front as it
    // stands, ready for the address (the clipboard was read as it opened).
    if (AddTaskDialogVisible()) {
      ShowAddTaskDialog(proxy);
      FocusAddTaskAddress();
      return;
    }
    ProcessMessages();
    ShowAddTaskDialog(proxy);
    ProcessMessages();
    // The clipboard is read once, as the dialog opens: joining the viewer
    // chain sends the first WM_DRAWCLIPBOARD, which brings a copied address.
    NextClipboardViewer = SetClipboardViewer(Handle());
    FocusAddTaskAddress();
    ProcessMessages();
    ChangeClipboardChain(Handle(), NextClipboardViewer);
    if (NextClipboardViewer)
      SendMessageW(NextClipboardViewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(Handle()),
                   reinterpret_cast<LPARAM>(NextClipboardViewer));
    NextClipboardViewer = nullptr;
  });
}

// A task added from a DirIzaz page keeps the page in TagB and the chosen
// format's index in Id; its address is read from the page again. Only the
// rows re-parsed are paused, and only while their page is read.
void TUniForm1::UniBitBtn5Click(TObject*)
{
  Timer7->SetEnabled(false);
  ProcessMessages();
  Guarded([this] {
    std::unique_ptr<TReparseWindow> window = OpenReparseWindow(ListView1->Items()->Count());
    ProcessMessages();
    std::vector<HeldTask> held = HoldTasks(ListView1, TWhichRows::Selected);
    std::erase_if(held, [](const HeldTask& h) { return WatchPageOf(Tasks[h.slot]).empty(); });
    bool paused = false;
    for (HeldTask& h : held) Guarded([&] { paused = PauseHeldTask(*this, h) || paused; });
    // The workers told to stop end at their next data block.
    if (paused) Delay(2000);
    for (auto h = held.rbegin(); h != held.rend(); ++h) {
      if (window->Cancelled()) {
        ProcessMessages();
        break;
      }
      Guarded([&] {
        Rmusic& task = Tasks[h->slot];
        const int id = StrToInt(Trim(task.Id.Get()));
        std::vector<std::string> addresses;
        if (!ReadWatchPageAddresses(WatchPageOf(task), addresses)) return;
        if (id < 0 || id >= static_cast<int>(addresses.size())) return;
        // A task deleted or finished while its page was read keeps what it is.
        TUniListItem* row = RowOf(ListView1, *h);
        if (!row) return;
        auto tries = Rmusic::NewList();
        for (int k = 0; k < 3; ++k) tries->Add(addresses[id]);
        task.UrlTries = tries;
        // Kept in the list file too: the next run starts from the fresh address.
        task.Url = AnsiToWideCP(addresses[id], 936);
        // Its worker told to stop may still wait for an answer from the old
        // address: the task is downloaded by a worker of its own.
        TakeFromWorker(task);
        task.StopFlag = 0;
        task.State = StateWaiting;
        SetRowCell(row, SubState, RowWaiting);
        row->SetImageIndex(RowImageWaiting);
      });
      SaveTaskList();
    }
  });
  Delay(1000);
  Timer7->SetEnabled(true);
}

void TUniForm1::UniBitBtn8Click(TObject*)
{
  RunToolCommand(TToolCommand::SimpleConverter);
}

void TUniForm1::UniBitBtn13Click(TObject*)
{
  RunToolCommand(TToolCommand::SimpleMerger);
}

void TUniForm1::UniBitBtn15Click(TObject*)
{
  RunToolCommand(TToolCommand::StandaloneMerger);
}

void TUniForm1::UniBitBtn27Click(TObject*)
{
  RunToolCommand(TToolCommand::StandaloneConverter);
}

void TUniForm1::UniSpeedButton3Click(TObject*)
{
  RunToolCommand(TToolCommand::Upgrade);
}

void TUniForm1::UniSpeedButton2Click(TObject*)
{
  ShellOpen(MakerSiteAddress, TShellMode::Open);
}

void TUniForm1::kestr1Click(TObject*)
{
  ShellOpen(MakerSiteAddress, TShellMode::Open);
  ProcessMessages();
}

void TUniForm1::UniSpeedButton4Click(TObject*)
{
  ShellOpen(std::wstring(MakerSiteAddress) + MicroblogPath, TShellMode::Open);
}

void TUniForm1::N1Click(TObject*)
{
  RestoreFromTray();
}

void TUniForm1::TrayIcon1Click(TObject*)
{
  RestoreFromTray();
}

void TUniForm1::N7Click(TObject*)
{
  Close();
}

void TUniForm1::TrayIcon1MinimizeToTray(TObject*)
{
  if (ShowTrayTip == 0) return;
  ShowTrayBalloon(L"最小化", L"岚鹊已经跑到这里来了!", 10);
  ProcessMessages();
  Guarded([] {
    TRegistry reg(KEY_READ | KEY_WRITE);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(TrayTipKey, true)) reg.WriteString(L"show", L"1");
  });
  ShowTrayTip = 0;
}
