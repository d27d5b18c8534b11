#include "app/MainWindow.h"

#include "app/MainWindowServices.h"
#include "app/MergerWindow.h"
#include "app/ProxyDialog.h"
#include "engine/ByteSize.h"
#include "engine/ProxyBlock.h"
#include "engine/RtmpDownload.h"
#include "engine/ServerSettings.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "engine/Txu.h"
#include "platform/Application.h"
#include "platform/FolderFiles.h"
#include "platform/ImageList.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "skin/SkinDlg.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"
#include "widgets/UniSystem.h"

// Set by UniFormCreate; the destructor clears it only while it still points at the form being
// destroyed.
TUniForm1* UniForm1 = nullptr;
// Stays -1 unless StartUp finds the tray-tip key's "show" value equal to "1", which sets it to 0.
std::atomic<int32_t> ShowTrayTip{-1};

namespace {

// A namespace-scope object, so the form class is registered once, during static initialisation.
RegisterComponentClass<TUniForm1> registerForm;

// The main window's skin component starts the skin manager when it loads.
const bool useSkinManager = (UseSkinManage(), true);

// Runs one step; a failure ends only that step.
template <typename F>
void Guarded(F&& step)
{
  // catch (...) swallows every exception, so a throwing step skips only its own remaining
  // statements. For example, if LoadWindowSettings throws on a bad "left" value, it never reads
  // "top", "height" or "width", and StartUp still goes on to ResetSpeedLimiter.
  try {
    step();
  } catch (...) {
  }
}

// Where a task list that could not be loaded whole was kept, and what the
// program goes on with.
std::wstring TaskListLoadMessage(const TaskListLoad& load)
{
  // Sections are appended in a fixed order: damage, a main file past the bound, a cut list, files
  // set aside, files kept in place. The first three add a blank-line separator only when text
  // already holds something.
  std::wstring text;
  if (load.Damaged())
    text = load.source == TaskListLoad::Backup ? L"任务列表文件已损坏,已改用备份的任务列表。"
                                               : L"任务列表文件已损坏,没有可用的备份,任务列表现在为空。";
  if (load.mainPastBound) {
    if (!text.empty()) text += L"\n\n";
    text += L"任务列表文件超出了程序可以保存的上限,不是程序上次保存的列表,已改用备份的任务列表(" +
            std::to_wstring(load.loadedTasks) + L" 个任务)。";
    if (!load.wholeList.empty()) text += L"\n\n原来的任务列表文件已原样保存为:\n" + load.wholeList;
  }
  if (load.cut) {
    if (!text.empty()) text += L"\n\n";
    text += L"任务列表超出了程序可以保存的上限,只载入了其中的前 " + std::to_wstring(load.loadedTasks) + L" 个任务。";
    if (!load.wholeList.empty()) text += L"\n\n完整的任务列表已原样保存为:\n" + load.wholeList;
    // Only the two named faults get their own wording; any other backup fault is reported as
    // damaged.
    if (load.backupFault != TaskListLoad::NoBackup) {
      const wchar_t* why = load.backupFault == TaskListLoad::BackupPastBound     ? L"同样超出了上限"
                           : load.backupFault == TaskListLoad::BackupEndsInBlock ? L"在一个任务的中间中断了"
                                                                                 : L"已损坏";
      text += L"\n\n备份的任务列表" + std::wstring(why) + L",没有使用。";
      if (!load.backupKept.empty()) text += L"备份已原样保存为:\n" + load.backupKept;
    }
  }
  if (!load.setAside.empty()) {
    text += L"\n\n损坏的文件已原样保存为:";
    for (const std::wstring& path : load.setAside) text += L"\n" + path;
  }
  if (!load.keptInPlace.empty()) {
    text += L"\n\n以下文件无法改名,已原样保留,本次运行不会保存任务列表:";
    for (const std::wstring& path : load.keptInPlace) text += L"\n" + path;
  }
  return text;
}

// The most of a stored proxy port the message log shows of it.
constexpr size_t ShownPortLength = 20;

// What the message log says of a stored proxy port that is no port: the
// text as stored (held to one short line), and what the program does.
std::wstring BadStoredProxyPortText(const std::wstring& stored)
{
  // The trimmed text is cut by CutToField and its control characters become blanks. When that
  // leaves the shown text shorter than the trimmed text, "..." marks the cut.
  const std::wstring trimmed = Trim(stored);
  std::wstring shown = ControlsAsBlanks(CutToField(trimmed, ShownPortLength));
  if (trimmed.size() > shown.size()) shown += L"...";
  return L"代理端口\"" + shown + L"\"无效(应为1到65535之间的整数),本次运行不使用代理,请在代理设置中改正后保存";
}

// A missing value reads as an empty string.
std::wstring ReadValue(const TRegistry& reg, const wchar_t* name)
{
  // ValueExists is checked first, so a missing value gives an empty string and ReadString is never
  // called for it.
  return reg.ValueExists(name) ? reg.ReadString(name) : std::wstring();
}

const wchar_t* OneZero(bool value)
{
  // Booleans are stored as the strings "1" and "0"; the loaders compare against these exact texts.
  return value ? L"1" : L"0";
}

// The program's name as the user's locale shows it; English-speaking,
// Japanese and Korean users get no play command (no player of ours speaks
// to them).
std::wstring ProgramCaption(bool& playCommands)
{
  // playCommands starts true and is cleared only in the second group of locale cases. Any locale
  // not listed falls to the default caption.
  playCommands = true;
  switch (GetThreadLocale()) {
    case 1028:  // Chinese (Taiwan)
    case 3076:  // Chinese (Hong Kong)
    case 4100:  // Chinese (Singapore)
      return L"嵐鵲 Dirizaz v0.4.7 正式版";
    case 1033:
    case 2057:
    case 3081:
    case 4105:
    case 5129:  // English
    case 1041:  // Japanese
    case 1042:  // Korean
      playCommands = false;
      return L"Mistjay Dirizaz v0.4.7";
    default:
      return L"岚鹊 Dirizaz v0.4.7 正式版";
  }
}

// The task rows' images, 16 x 16, in the order of the row image numbers:
// waiting (a grey ring), downloaded (a green disc with a tick), failed (a
// red disc with a cross), downloading (a blue disc with an arrow down).
TImageList* MakeTaskRowImages(TComponent* owner)
{
  // The four images are drawn side by side on one 64 x 16 strip. Fuchsia fills the background and
  // is the mask colour, so AddMasked splits the strip into four 16 x 16 images whose index is the
  // cell's x offset divided by 16.
  auto* images = new TImageList(owner);
  images->SetSize(16, 16);
  TBitmap strip(64, 16, pf24bit);
  TCanvas* c = strip.Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 64, 16});
  c->Pen()->SetColor(clGray);
  c->Brush()->SetColor(clWhite);
  // The first cell's grey ring uses the pen as it stands, before the lambda below changes its
  // width.
  c->Ellipse(2, 2, 14, 14);
  // Fills a 12-pixel disc in the cell starting at x, then leaves a white pen 2 pixels wide, so the
  // Polyline calls after each disc draw its white mark.
  const auto disc = [c](int x, TColor colour) {
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(colour);
    c->Brush()->SetColor(colour);
    c->Ellipse(x + 2, 2, x + 14, 14);
    c->Pen()->SetColor(clWhite);
    c->Pen()->SetWidth(2);
  };
  disc(16, clGreen);
  c->Polyline({{21, 8}, {23, 10}, {27, 5}});
  disc(32, clRed);
  c->Polyline({{37, 5}, {43, 11}});
  c->Polyline({{43, 5}, {37, 11}});
  disc(48, clBlue);
  c->Polyline({{56, 4}, {56, 11}});
  c->Polyline({{53, 8}, {56, 11}, {59, 8}});
  images->AddMasked(&strip, clFuchsia);
  return images;
}

// Both lists are passed to ScanTaskFiles to find a task's finished and partial files. They hold
// the same six extensions, with .webm and .3gp in swapped order.
const wchar_t* const FoundExtensions[] = {L".flv", L".mp4", L".f4v", L".m4v", L".webm", L".3gp"};
const wchar_t* const PartialExtensions[] = {L".flv", L".mp4", L".f4v", L".m4v", L".3gp", L".webm"};

std::wstring TimeText()
{
  // The zeroed buffer makes a failed GetTimeFormatW return an empty string. A null time means the
  // current local time.
  wchar_t text[64] = {};
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, 64);
  return text;
}

}  // namespace

// Each string is the member's own name, bound to the matching handler or field pointer.
void TUniForm1::Publish(TPublisher<TUniForm1>& p)
{
  p.Method(L"UniFormCreate", &TUniForm1::UniFormCreate);
  p.Method(L"UniFormCloseQuery", &TUniForm1::UniFormCloseQuery);
  p.Method(L"UniFormClose", &TUniForm1::UniFormClose);
  p.Method(L"UniFormResize", &TUniForm1::UniFormResize);
  p.Method(L"UniFormKeyDown", &TUniForm1::UniFormKeyDown);
  p.Method(L"FormClose_Self", &TUniForm1::FormClose_Self);
  p.Method(L"Timer1Timer", &TUniForm1::Timer1Timer);
  p.Method(L"Timer2Timer", &TUniForm1::Timer2Timer);
  p.Method(L"Timer5Timer", &TUniForm1::Timer5Timer);
  p.Method(L"Timer6Timer", &TUniForm1::Timer6Timer);
  p.Method(L"Timer7Timer", &TUniForm1::Timer7Timer);
  p.Method(L"Timer8Timer", &TUniForm1::Timer8Timer);

  p.Method(L"UniBitBtn29Click", &TUniForm1::UniBitBtn29Click);
  p.Method(L"UniBitBtn1Click", &TUniForm1::UniBitBtn1Click);
  p.Method(L"UniBitBtn2Click", &TUniForm1::UniBitBtn2Click);
  p.Method(L"UniBitBtn3Click", &TUniForm1::UniBitBtn3Click);
  p.Method(L"UniBitBtn4Click", &TUniForm1::UniBitBtn4Click);
  p.Method(L"UniBitBtn5Click", &TUniForm1::UniBitBtn5Click);
  p.Method(L"UniBitBtn6Click", &TUniForm1::UniBitBtn6Click);
  p.Method(L"UniBitBtn7Click", &TUniForm1::UniBitBtn7Click);
  p.Method(L"UniBitBtn10Click", &TUniForm1::UniBitBtn10Click);
  p.Method(L"UniBitBtn11Click", &TUniForm1::UniBitBtn11Click);
  p.Method(L"UniBitBtn20Click", &TUniForm1::UniBitBtn20Click);
  p.Method(L"UniBitBtn25Click", &TUniForm1::UniBitBtn25Click);
  p.Method(L"UniBitBtn26Click", &TUniForm1::UniBitBtn26Click);
  p.Method(L"UniBitBtn8Click", &TUniForm1::UniBitBtn8Click);
  p.Method(L"UniBitBtn13Click", &TUniForm1::UniBitBtn13Click);
  p.Method(L"UniBitBtn15Click", &TUniForm1::UniBitBtn15Click);
  p.Method(L"UniBitBtn27Click", &TUniForm1::UniBitBtn27Click);
  p.Method(L"UniSpeedButton2Click", &TUniForm1::UniSpeedButton2Click);
  p.Method(L"UniSpeedButton3Click", &TUniForm1::UniSpeedButton3Click);
  p.Method(L"UniSpeedButton4Click", &TUniForm1::UniSpeedButton4Click);
  p.Method(L"UniCheckBox4Click", &TUniForm1::UniCheckBox4Click);
  p.Method(L"UniCheckBox6Click", &TUniForm1::UniCheckBox6Click);
  p.Method(L"UniButton1Click", &TUniForm1::UniButton1Click);
  p.Method(L"UniButton2Click", &TUniForm1::UniButton2Click);
  p.Method(L"UniComboBox1Select", &TUniForm1::UniComboBox1Select);
  p.Method(L"SpinEdit1Change", &TUniForm1::SpinEdit1Change);
  p.Method(L"SettingChange", &TUniForm1::SettingChange);
  p.Method(L"UniPanel7Click", &TUniForm1::UniPanel7Click);
  p.Method(L"UniListView1Change", &TUniForm1::UniListView1Change);
  p.Method(L"UniListView1CustomDrawItem", &TUniForm1::UniListView1CustomDrawItem);
  p.Method(L"ListView1DblClick", &TUniForm1::ListView1DblClick);
  p.Method(L"ListView1KeyDown", &TUniForm1::ListView1KeyDown);
  p.Method(L"UniListView2DblClick", &TUniForm1::UniListView2DblClick);
  p.Method(L"UniListView2KeyDown", &TUniForm1::UniListView2KeyDown);
  p.Method(L"UniListView3KeyDown", &TUniForm1::UniListView3KeyDown);
  p.Method(L"UniPageControl3Change", &TUniForm1::UniPageControl3Change);
  p.Method(L"N1Click", &TUniForm1::N1Click);
  p.Method(L"N5Click", &TUniForm1::N5Click);
  p.Method(L"N7Click", &TUniForm1::N7Click);
  p.Method(L"N10Click", &TUniForm1::N10Click);
  p.Method(L"N11Click", &TUniForm1::N11Click);
  p.Method(L"N13Click", &TUniForm1::N13Click);
  p.Method(L"N14Click", &TUniForm1::N14Click);
  p.Method(L"N16Click", &TUniForm1::N16Click);
  p.Method(L"N17Click", &TUniForm1::N17Click);
  p.Method(L"N18Click", &TUniForm1::N18Click);
  p.Method(L"N19Click", &TUniForm1::N19Click);
  p.Method(L"N20Click", &TUniForm1::N20Click);
  p.Method(L"N22Click", &TUniForm1::N22Click);
  p.Method(L"N24Click", &TUniForm1::N24Click);
  p.Method(L"N26Click", &TUniForm1::N26Click);
  p.Method(L"N55Click", &TUniForm1::N55Click);
  p.Method(L"kestr1Click", &TUniForm1::kestr1Click);
  p.Method(L"TrayIcon1Click", &TUniForm1::TrayIcon1Click);
  p.Method(L"TrayIcon1MinimizeToTray", &TUniForm1::TrayIcon1MinimizeToTray);

// L## #name turns the member name into a wide string literal; the #undef below keeps the macro
// local to this function.
#define KESTR_FIELD(name) p.Field(L## #name, &TUniForm1::name)
  KESTR_FIELD(UniPanel1);
  KESTR_FIELD(UniBitBtn29);
  KESTR_FIELD(UniBitBtn1);
  KESTR_FIELD(UniBitBtn2);
  KESTR_FIELD(UniBitBtn3);
  KESTR_FIELD(UniBitBtn4);
  KESTR_FIELD(UniBitBtn10);
  KESTR_FIELD(UniBitBtn11);
  KESTR_FIELD(UniBitBtn6);
  KESTR_FIELD(UniBitBtn7);
  KESTR_FIELD(UniBitBtn20);
  KESTR_FIELD(UniBitBtn21);
  KESTR_FIELD(UniBitBtn22);
  KESTR_FIELD(UniBitBtn23);
  KESTR_FIELD(UniBitBtn27);
  KESTR_FIELD(UniSpeedButton1);
  KESTR_FIELD(UniSpeedButton2);
  KESTR_FIELD(UniSpeedButton4);
  KESTR_FIELD(UniLabel2);
  KESTR_FIELD(UniPanel4);
  KESTR_FIELD(UniLabel3);
  KESTR_FIELD(UniLabel4);
  KESTR_FIELD(UniLabel5);
  KESTR_FIELD(SpinEdit1);
  KESTR_FIELD(UniComboBox1);
  KESTR_FIELD(SpinEdit2);
  KESTR_FIELD(UniSpeedButton3);
  KESTR_FIELD(UniCheckBox1);
  KESTR_FIELD(UniCheckBox2);
  KESTR_FIELD(UniCheckBox3);
  KESTR_FIELD(UniCheckBox4);
  KESTR_FIELD(UniCheckBox5);
  KESTR_FIELD(Panel1);
  KESTR_FIELD(UniCheckBox6);
  KESTR_FIELD(UniCheckBox7);
  KESTR_FIELD(UniLabel8);
  KESTR_FIELD(UniLabel9);
  KESTR_FIELD(UniLabel10);
  KESTR_FIELD(UniLabel11);
  KESTR_FIELD(UniEdit1);
  KESTR_FIELD(UniEdit2);
  KESTR_FIELD(UniEdit3);
  KESTR_FIELD(UniEdit4);
  KESTR_FIELD(UniButton1);
  KESTR_FIELD(UniButton2);
  KESTR_FIELD(UniPanel5);
  KESTR_FIELD(UniPanel7);
  KESTR_FIELD(UniPanel6);
  KESTR_FIELD(UniListView1);
  KESTR_FIELD(StatusBar1);
  KESTR_FIELD(UniPageControl3);
  KESTR_FIELD(TabSheet1);
  KESTR_FIELD(TabSheet2);
  KESTR_FIELD(TabSheet3);
  KESTR_FIELD(TabSheet4);
  KESTR_FIELD(ListView1);
  KESTR_FIELD(UniListView2);
  KESTR_FIELD(UniListView3);
  KESTR_FIELD(UniPanel2);
  KESTR_FIELD(UniBitBtn24);
  KESTR_FIELD(UniBitBtn25);
  KESTR_FIELD(UniBitBtn26);
  KESTR_FIELD(WebBrowser1);
  KESTR_FIELD(PopupMenu1);
  KESTR_FIELD(N3);
  KESTR_FIELD(N4);
  KESTR_FIELD(N5);
  KESTR_FIELD(N26);
  KESTR_FIELD(N9);
  KESTR_FIELD(N6);
  KESTR_FIELD(N8);
  KESTR_FIELD(N16);
  KESTR_FIELD(N12);
  KESTR_FIELD(N10);
  KESTR_FIELD(N11);
  KESTR_FIELD(N17);
  KESTR_FIELD(N13);
  KESTR_FIELD(N14);
  KESTR_FIELD(N23);
  KESTR_FIELD(N55);
  KESTR_FIELD(PopupMenu2);
  KESTR_FIELD(N18);
  KESTR_FIELD(N20);
  KESTR_FIELD(N19);
  KESTR_FIELD(PopupMenu3);
  KESTR_FIELD(N21);
  KESTR_FIELD(N22);
  KESTR_FIELD(N24);
  KESTR_FIELD(PopupMenu4);
  KESTR_FIELD(N1);
  KESTR_FIELD(kestr1);
  KESTR_FIELD(N25);
  KESTR_FIELD(N7);
  KESTR_FIELD(PopupMenu5);
  KESTR_FIELD(N2);
  KESTR_FIELD(Kestr2);
  KESTR_FIELD(N27);
  KESTR_FIELD(N15);
  KESTR_FIELD(TrayIcon1);
  KESTR_FIELD(SkinData1);
#undef KESTR_FIELD
}

// Creates the timers disabled; StartUp and the close steps switch them on and off.
TUniForm1::TUniForm1(TComponent* owner) : TUniForm(owner)
{
  // Made before the layout is read, so that start-up finds them.
  struct TimerSetup {
    // A reference to the form's member pointer, so the loop below stores each new timer in its
    // field.
    TTimer*& timer;
    uint32_t interval;
    void (TUniForm1::*handler)(TObject*);
  };
  // Intervals are in milliseconds; for example, Timer2 fires every 11000 ms, which is 11 s. Timer3
  // and Timer4 get no OnTimer handler.
  const TimerSetup timers[] = {
      {Timer1, 1000, &TUniForm1::Timer1Timer}, {Timer2, 11000, &TUniForm1::Timer2Timer},
      {Timer3, 1000, nullptr},                 {Timer4, 9000, nullptr},
      {Timer5, 500, &TUniForm1::Timer5Timer},  {Timer6, 1000, &TUniForm1::Timer6Timer},
      {Timer7, 10000, &TUniForm1::Timer7Timer}, {Timer8, 3000, &TUniForm1::Timer8Timer},
  };
  for (const TimerSetup& setup : timers) {
    setup.timer = new TTimer(this);
    setup.timer->SetEnabled(false);
    setup.timer->SetInterval(setup.interval);
    if (setup.handler) setup.timer->SetOnTimer(TNotifyEvent(this, setup.handler));
  }
}

TUniForm1::~TUniForm1()
{
  // The parse host's lambdas capture this form, so they are dropped before the form goes.
  SetParseHost({});
  DisconnectMainWindow(*this);
  if (UniForm1 == this) UniForm1 = nullptr;
}

// WMDrawClipboard does not call the base handler, while WMSysCommand does, after recording the
// window state.
void TUniForm1::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_SYSCOMMAND:
      WMSysCommand(msg);
      return;
    case WM_DRAWCLIPBOARD:
      WMDrawClipboard(msg);
      return;
    case WM_EXITSIZEMOVE:
      // The user has moved or sized the window.
      TUniForm::Dispatch(msg);
      SaveChangedWindowPlace();
      return;
    case WM_CHANGECBCHAIN:
      // Keep the chain whole while the window is in it.
      if (reinterpret_cast<HWND>(msg.WParam) == NextClipboardViewer)
        NextClipboardViewer = reinterpret_cast<HWND>(msg.LParam);
      else if (NextClipboardViewer)
        SendMessageW(NextClipboardViewer, msg.Msg, msg.WParam, msg.LParam);
      // The chain message is answered here and not passed to the base handler.
      msg.Result = 0;
      return;
    default:
      TUniForm::Dispatch(msg);
  }
}

// ---------------------------------------------------------------------------
// Start-up

void TUniForm1::UniFormCreate(TObject*)
{
  // UniForm1 and the main-window link are set before StartUp, so anything StartUp reaches through
  // them sees this form.
  UniForm1 = this;
  ConnectMainWindow(*this);
  StartUp();
}

// Most steps run under Guarded, so a failing step is skipped and start-up goes on. The proxy step
// is the exception: its failure shows a message and calls Application->Terminate.
void TUniForm1::StartUp()
{
  // Stays 0 through loading and takes SpinEdit2's value only after the download settings have set
  // it.
  CacheSizeMB = 0;
  Font()->SetName(UnicodePlatform ? L"MS Shell Dlg 2" : L"MS Shell Dlg");
  Guarded([this] { LoadWindowSettings(); });
  // Runs before LoadDownloadSettings, which then sets the speed limit from the combo box.
  ResetSpeedLimiter();
  Guarded([this] { LoadDownloadSettings(); });
  Guarded([] {
    TRegistry reg(KEY_READ | KEY_WRITE);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(TrayTipKey, true) && ReadValue(reg, L"show") == L"1") ShowTrayTip = 0;
  });
  Guarded([] { LoadInstallDir(); });
  try {
    LoadProxySettings();
    ShowProxySettings();
  } catch (...) {
    WideMessageBox(L"加载代理设置失败,请确定您当前帐户是否拥有注册表写权限", Application->Title().c_str(),
                   MB_OK);
    Application->Terminate();
  }
  ListView1->SetWidth(800);
  // One image list, owned by the form, is shared by the downloading, downloaded and trash lists.
  ImageList1 = MakeTaskRowImages(this);
  for (TUniListView* list : {ListView1, UniListView2, UniListView3}) list->SetSmallImages(ImageList1);

  // The task list; the backup stands in for a list file that is missing,
  // damaged or past the bound (a damaged file is kept aside, never saved
  // over, as is the whole of a list past the bound). The user hears once
  // where such a list went.
  Guarded([] {
    const TaskListLoad load = LoadTaskListFiles();
    // Silent when the load was whole; a message is shown only for damage, a cut list or a main
    // file past the bound.
    if (load.Damaged() || load.cut || load.mainPastBound)
      WideMessageBox(TaskListLoadMessage(load).c_str(), Application->Title().c_str(), MB_ICONWARNING);
  });

  bool playCommands = true;
  const std::wstring caption = ProgramCaption(playCommands);
  SetTrayHint(caption);
  SetCaption(caption);
  UniApplication().SetTitle(caption);
  if (!playCommands) {
    N5->SetEnabled(false);
    N18->SetEnabled(false);
  }

  Application->ProcessMessages();
  LoadTaskRows();

  // Timer2 shuts down only once DownloadStartedValue is non-zero, so starting at 0 means no
  // shutdown before a download starts.
  SetDownloadStarted(0);
  Timer1->SetEnabled(true);
  Timer2->SetEnabled(true);

  // The settings file's extension lists, or their defaults.
  Guarded([] {
    TServerSettings defaults = ServerSettings();
    const TServerSettings plain;
    defaults.ServerTagE = plain.ServerTagE;
    defaults.ServerTagF = plain.ServerTagF;
    defaults.ServerTagP = plain.ServerTagP;
    SetServerSettings(defaults);
    try {
      LoadServerSettingsFile();
    } catch (...) {
      TServerSettings again = ServerSettings();
      again.ServerTagE = plain.ServerTagE;
      again.ServerTagF = plain.ServerTagF;
      again.ServerTagP = plain.ServerTagP;
      SetServerSettings(again);
    }
  });

  // The settings file's number of tasks at once is the server's word: it
  // stands over the one the last run kept.
  try {
    // An empty tag keeps the registry value. Text that StrToInt rejects, such as "abc", sets 5
    // tasks at once.
    const std::string tasks = Trim(ServerSettings().ServerTagZ);
    if (!tasks.empty()) SpinEdit1->SetValue(StrToInt(tasks));
  } catch (...) {
    SpinEdit1->SetValue(5);
  }

  // Runs after LoadProxySettings has set proxyPortNote_ and after the settings file has set
  // ServerTagL, both of which it reports.
  WriteLog();
  UniPanel6->SetVisible(false);
  UniPageControl3->SetActivePageIndex(0);

  CacheSizeMB = SpinEdit2->Value();
  Timer5->SetEnabled(true);
  Timer6->SetEnabled(true);
  // The RTMP tool is fetched where the download worker runs it from.
  if (!WideFileExists(StringToWide(RtmpToolPath()))) Timer7->SetEnabled(true);
  // Timer8 runs the update check once, 3000 ms after start-up; its handler disables it first.
  Timer8->SetEnabled(true);

  // The parse thread changes the downloading list and the timers.
  TParseHost host;
  host.downloading = ListView1;
  // Only Timer1, Timer2 and Timer5 are handed to the parse thread; the destructor clears this
  // host, whose lambdas capture this form.
  host.enableTimers = [this](bool on) {
    Timer1->SetEnabled(on);
    Timer2->SetEnabled(on);
    Timer5->SetEnabled(on);
  };
  host.addLogLine = [this](const std::wstring& text, int image) { AddLogLine(text, image); };
  SetParseHost(host);

  ParseBusy = 0;
  Application->ProcessMessages();
  // Only the downloading and downloaded lists are renumbered here, with messages pumped between
  // the steps.
  RenumberRows(ListView1);
  Application->ProcessMessages();
  RenumberRows(UniListView2);
  Application->ProcessMessages();
  // Set last: SaveChangedSettings and SaveChangedWindowPlace do nothing until now, so values set
  // while loading are not written back by them.
  startedUp_ = true;
}

void TUniForm1::LoadWindowSettings()
{
  // The default 900 x 600 size is set first and stays when the registry holds no size.
  SetBounds(Left(), Top(), 900, 600);
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(MainFormKey, true)) return;
  // A maximized window ignores the stored place and size.
  if (ReadValue(reg, L"max") == L"true") {
    SetWindowState(wsMaximized);
    return;
  }
  // A stored place is the window's own, not the screen's centre.
  if (!Trim(ReadValue(reg, L"left")).empty() || !Trim(ReadValue(reg, L"top")).empty()) SetPosition(poDesigned);
  // A value that is not a number ends the rest.
  std::wstring v = Trim(ReadValue(reg, L"left"));
  // StrToInt throws on text that is not a number. For example, left "100" and top "abc" move the
  // window to left 100, keep its top, and leave the size at 900 x 600.
  if (!v.empty()) SetLeft(StrToInt(v));
  v = Trim(ReadValue(reg, L"top"));
  if (!v.empty()) SetTop(StrToInt(v));
  v = Trim(ReadValue(reg, L"height"));
  if (!v.empty()) SetHeight(StrToInt(v));
  v = Trim(ReadValue(reg, L"width"));
  if (!v.empty()) SetWidth(StrToInt(v));
}

void TUniForm1::LoadDownloadSettings()
{
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(DownloadSetKey, true)) return;
  std::wstring v = Trim(ReadValue(reg, L"maxthread"));
  if (!v.empty()) SpinEdit1->SetValue(StrToInt(v));
  v = ReadValue(reg, L"speedlimitid");
  // Unlike the other numbers, this value is not trimmed before StrToInt.
  if (!v.empty()) UniComboBox1->SetItemIndex(StrToInt(v));
  Guarded([this] {
    const std::wstring text = UniComboBox1->Text();
    // The item text, with "000" appended, is read as the limit: an item "50" gives 50000. The text
    // compared here means no limit and gives 0. Any other text throws, and the limit stays as
    // ResetSpeedLimiter left it.
    SetSpeedLimitValue(text == L"无限制" ? 0 : StrToInt64(text + L"000"));
  });
  // Registry value names ignore case, so this reads the value SaveDownloadSettings writes as
  // "myCache".
  v = Trim(ReadValue(reg, L"mycache"));
  if (!v.empty()) SpinEdit2->SetValue(StrToInt(v));
  if (ReadValue(reg, L"pilosuccessmusic") == L"1") UniCheckBox3->SetCheckedProp(true);
  // The auto-delete box is honoured only when the box before it is on; otherwise UniCheckBox2 is
  // disabled.
  if (ReadValue(reg, L"piloautobing") == L"1") {
    UniCheckBox4->SetCheckedProp(true);
    if (ReadValue(reg, L"piloautodelete") == L"1") UniCheckBox2->SetCheckedProp(true);
  } else {
    UniCheckBox2->SetEnabled(false);
  }
  // Only an explicit "0" clears the exit question; a missing value keeps the layout's state.
  if (ReadValue(reg, L"piloexittip") == L"0") UniCheckBox5->SetCheckedProp(false);
}

void TUniForm1::LoadProxySettings()
{
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  TProxySettings s;
  const std::wstring key = ProxySettingsKey();
  if (reg.KeyExists(key)) {
    // The key exists but cannot be opened: the throw reaches StartUp's catch, which shows the
    // registry message and terminates.
    if (!reg.OpenKey(key, false)) throw ERegistryException(L"Failed to open the proxy settings");
    s.CfgProxy = ReadValue(reg, ProxyRegProxy);
    s.CfgProxyPort = ReadValue(reg, ProxyRegPort);
    s.CfgProxyUsername = ReadValue(reg, ProxyRegUsername);
    s.CfgProxyPassword = ReadValue(reg, ProxyRegPassword);
    s.CfgUseProxy = ReadValue(reg, ProxyRegUseProxy);
    s.CfgSocks5 = ReadValue(reg, ProxyRegSocks5);
    // The port as the editors read it, and as the proxy block passes it on.
    // One that is none (stored by hand, or by another program) puts the
    // proxy out of force for the run: requests go direct, never to a port
    // the user did not name. The stored text stays for the user to mend.
    if (const int port = ProxyPortNumber(s.CfgProxyPort); port != 0) {
      // A valid port is kept in its canonical form: the number p becomes std::to_wstring(p).
      s.CfgProxyPort = std::to_wstring(port);
    } else if (Trim(s.CfgUseProxy) != L"false" && !Trim(s.CfgUseProxy).empty() && !Trim(s.CfgProxy).empty()) {
      s.CfgUseProxy = L"false";
      proxyPortNote_ = BadStoredProxyPortText(s.CfgProxyPort);
    }
    SetProxySettingsInForce(s);
    return;
  }
  // First run: the defaults, written back.
  SetProxySettingsInForce(s);
  if (!reg.OpenKey(key, true)) throw ERegistryException(L"Failed to create the proxy settings");
  reg.WriteString(ProxyRegProxy, s.CfgProxy);
  reg.WriteString(ProxyRegPort, s.CfgProxyPort);
  reg.WriteString(ProxyRegUsername, s.CfgProxyUsername);
  reg.WriteString(ProxyRegPassword, s.CfgProxyPassword);
  reg.WriteString(ProxyRegUseProxy, s.CfgUseProxy);
  reg.WriteString(ProxyRegSocks5, s.CfgSocks5);
}

void TUniForm1::ShowProxySettings()
{
  const TProxySettings s = ProxySettingsInForce();
  UniEdit1->SetText(s.CfgProxy);
  UniEdit2->SetText(s.CfgProxyPort);
  UniEdit3->SetText(s.CfgProxyUsername);
  UniEdit4->SetText(s.CfgProxyPassword);
  // SOCKS5 counts as on for any value except "false" or empty; this value is not trimmed, unlike
  // the use-proxy value below.
  UniCheckBox7->SetCheckedProp(s.CfgSocks5 != L"false" && !s.CfgSocks5.empty());
  const std::wstring use = Trim(s.CfgUseProxy);
  // UniCheckBox6 is checked when the proxy is off, and only that branch disables the editors.
  if (use != L"false" && !use.empty()) {
    UniCheckBox6->SetCheckedProp(false);
  } else {
    UniCheckBox6->SetCheckedProp(true);
    SetProxyEditorsEnabled(false);
  }
}

void TUniForm1::SetProxyEditorsEnabled(bool enabled)
{
  for (TControl* c : std::initializer_list<TControl*>{UniEdit1, UniEdit2, UniEdit3, UniEdit4, UniLabel8, UniLabel9,
                                                      UniLabel10, UniLabel11})
    c->SetEnabled(enabled);
}

// Every task's row, by what its files on disk say.
void TUniForm1::LoadTaskRows()
{
  // The tasks' files mostly share a few folders.
  TFolderFiles folderFiles;
  // Captures folderFiles by reference, so every task's lookups share one TFolderFiles.
  const TFileSizeOf sizeOf = [&](const std::wstring& path, int64_t& size) { return folderFiles.FileSize(path, size); };
  for (int i = 0; i < TaskCount(); ++i) {
    try {
      Rmusic& task = Tasks[i];
      const std::wstring url = task.Url.Get();
      // The size check comes first because compare with a start past the end would throw for URLs
      // shorter than six characters.
      if (url == PlaceholderUrl || (url.size() >= 6 && url.compare(url.size() - 6, 6, L"/null2") == 0)) continue;
      // Live is 0 for tasks removed for good, so they get no row.
      if (task.Live == 0) continue;

      const TTaskFiles files =
          ScanTaskFiles(task.Folder.Get() + task.FileName.Get(), FoundExtensions, PartialExtensions, sizeOf);
      // The task's extension follows whatever the scan found on disk; an empty result keeps the
      // stored one.
      if (!files.ext.empty()) task.Ext = files.ext;
      const bool found = files.complete;
      const std::wstring state = task.State.Get();

      TUniListView* list;
      bool atTop;
      if (state == StateDeleted) {
        list = UniListView3;
        atTop = found;
      } else if (found) {
        list = UniListView2;
        atTop = true;
        task.State = StateDownloaded;
      } else {
        list = ListView1;
        atTop = false;
        // Finished once, its file gone since: to the trash.
        if (state == StateDownloaded) task.State = StateDeleted;
      }
      // How a download ended survives a restart: a failed task shows it.
      const wchar_t* unfinished = list == ListView1 && state == StateFailed ? RowFailed : RowStopped;
      // state holds the value read before the changes above. Top rows are inserted at index 0, so
      // later tasks end above earlier ones: if tasks 3 and 7 both have files, 7's row sits above
      // 3's. Any exception skips only this task.
      FillTaskRow(atTop ? list->Items()->Insert(0) : list->Items()->Add(), task, i, files, unfinished);
    } catch (...) {
    }
  }
}

void TUniForm1::WriteLog()
{
  AddLogLine(L"欢迎体验\"Kestr微视频下载器\"！", -1);
  AddLogLine(std::wstring(L"使用前请先访问") + MakerSiteAddress + L"仔细阅读使用帮助", -1);
  AddLogLine(std::wstring(L"如果您使用过程中有任何问题或建议，请电邮至") + SupportMailAddressText, -1);
  if (ServerSettings().ServerTagL == "1")
    AddLogLine(L"当前服务器不支持断点续传,强烈建议减少线程数量,增加下载稳定性", -1);
  // The port note is the only start-up line given an image (1); the others pass -1.
  if (!proxyPortNote_.empty()) AddLogLine(proxyPortNote_, 1);
  AddLogLine(L"准备就绪......", -1);
}

void TUniForm1::AddLogLine(const std::wstring& text, int image)
{
  // The current time becomes the caption and the text the first subitem; a negative image leaves
  // the index unset.
  TUniListItem* row = UniListView1->Items()->Add();
  row->SetCaption(TimeText());
  row->SubItems()->Add(text);
  if (image >= 0) row->SetImageIndex(image);
}

void TUniForm1::RenumberRows(TUniListView* list)
{
  TUniListItems* items = list->Items();
  // Captions count from 1: three rows read "1", "2", "3".
  for (int i = 0; i < items->Count(); ++i) items->Item(i)->SetCaption(IntToStrW(i + 1));
}

// ---------------------------------------------------------------------------
// Close

void TUniForm1::UniFormCloseQuery(TObject*, bool& canClose)
{
  // With UniCheckBox5 off, canClose is left as the caller passed it.
  if (!UniCheckBox5->Checked()) return;
  canClose = WideMessageBox(L"确定要关闭岚鹊dirizaz下载器吗?", L"退出", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TUniForm1::UniFormClose(TObject*, TCloseAction&)
{
  RunCloseSteps();
}

void TUniForm1::RunCloseSteps()
{
  // closed_ makes a second call return at once; SaveChanged* also stop once it is set.
  if (closed_) return;
  closed_ = true;
  // The program ends after these steps, whichever road led here: the
  // window hiding activates no dialog left open.
  TProgramEnd ending;
  // Each inner step is guarded on its own, so a failing save does not skip the pause; SaveTaskList
  // sits outside the outer guard and runs even if everything before it threw.
  Guarded([this] {
    Hide();
    // All eight timers stop before any saving, so no tick runs while the settings and list are
    // written.
    for (TTimer* t : {Timer1, Timer2, Timer3, Timer4, Timer5, Timer6, Timer7, Timer8}) t->SetEnabled(false);
    Application->ProcessMessages();
    Guarded([this] { SaveWindowSettings(); });
    Guarded([this] { SaveDownloadSettings(); });
    Guarded([this] {
      Application->ProcessMessages();
      UniBitBtn2Click(UniBitBtn2);
      // Pausing switches the scheduler on again: nothing may start now.
      Timer1->SetEnabled(false);
      for (int i = 0; i < 3; ++i) Application->ProcessMessages();
    });
  });
  SaveTaskList();
  // Only what the program made for one run goes: the tools and whatever
  // else the folder holds stay for the next start.
  Guarded([] { WideDeleteFile(StringToWide(MergeBatchFile())); });
}

void TUniForm1::SaveWindowSettings()
{
  // A maximized window saves nothing, so the place it had before maximizing stays stored.
  if (WindowState() == wsMaximized) return;
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(MainFormKey, true)) return;
  // The size the window gets back at the next start: the skin fits its own
  // frame around the client area a system frame of this size leaves, so the
  // stored size is the system frame's around today's client area (the
  // window's own size would grow by the frames' difference every run).
  RECT frame{0, 0, ClientWidth(), ClientHeight()};
  // If the system frame adds 16 pixels of width and 39 of height, an 884 x 561 client area stores
  // 900 x 600.
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  reg.WriteString(L"height", IntToStrW(frame.bottom - frame.top));
  reg.WriteString(L"width", IntToStrW(frame.right - frame.left));
  reg.WriteString(L"top", IntToStrW(Top()));
  reg.WriteString(L"left", IntToStrW(Left()));
}

void TUniForm1::SaveDownloadSettings()
{
  TRegistry reg(KEY_READ | KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(DownloadSetKey, true)) return;
  reg.WriteString(L"maxthread", IntToStrW(SpinEdit1->Value()));
  reg.WriteString(L"speedlimitid", IntToStrW(UniComboBox1->ItemIndex()));
  reg.WriteString(L"myCache", IntToStrW(SpinEdit2->Value()));
  reg.WriteString(L"pilosuccessmusic", OneZero(UniCheckBox3->Checked()));
  reg.WriteString(L"piloautobing", OneZero(UniCheckBox4->Checked()));
  reg.WriteString(L"piloautodelete", OneZero(UniCheckBox2->Checked()));
  reg.WriteString(L"piloexittip", OneZero(UniCheckBox5->Checked()));
  bool idInName = true, sourceInName = true;
  // When AddTaskNameOptions returns false, the two file-name values keep whatever the registry
  // held.
  if (!AddTaskNameOptions(idInName, sourceInName)) return;
  reg.WriteString(L"piloidinfilename", OneZero(idInName));
  reg.WriteString(L"piloartorinfilename", OneZero(sourceInName));
}

void TUniForm1::SaveChangedSettings()
{
  // Saves only between the end of StartUp and the start of closing; a failure is swallowed.
  if (startedUp_ && !closed_) Guarded([this] { SaveDownloadSettings(); });
}

void TUniForm1::SaveChangedWindowPlace()
{
  if (startedUp_ && !closed_) Guarded([this] { SaveWindowSettings(); });
}

void TUniForm1::FormClose_Self(TObject*, TCloseAction& action)
{
  // caFree has the framework free the form once it closes.
  action = caFree;
}

// ---------------------------------------------------------------------------
// Window messages and timers

void TUniForm1::WMSysCommand(TMessage& msg)
{
  const WPARAM command = msg.WParam;
  if (command == SC_MAXIMIZE || command == SC_RESTORE) {
    Guarded([command] {
      TRegistry reg(KEY_READ | KEY_WRITE);
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      // The stored "max" is what LoadWindowSettings reads at the next start to decide whether to
      // maximize.
      if (reg.OpenKey(MainFormKey, true)) reg.WriteString(L"max", command == SC_MAXIMIZE ? L"true" : L"false");
    });
  }
  TUniForm::Dispatch(msg);
}

void TUniForm1::WMDrawClipboard(TMessage& msg)
{
  // The message is passed down the chain first, so later viewers are told even if reading the text
  // below fails.
  if (NextClipboardViewer) SendMessageW(NextClipboardViewer, msg.Msg, msg.WParam, msg.LParam);
  msg.Result = 0;
  if (!IsClipboardFormatAvailable(CF_TEXT) && !IsClipboardFormatAvailable(CF_OEMTEXT)) return;
  std::string text;
  if (OpenClipboard(nullptr)) {
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      if (const char* p = static_cast<const char*>(GlobalLock(data))) {
        // strnlen is bounded by the block's size, so data with no terminator is read only up to
        // the block's end.
        text.assign(p, strnlen(p, GlobalSize(data)));
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  if (text.rfind("http://", 0) == 0) PutAddTaskAddress(StringToWide(text));
  Application->ProcessMessages();
}

void TUniForm1::UniFormResize(TObject*)
{
  // Returns while any of the three controls is still null.
  if (!UniSpeedButton2 || !UniSpeedButton4 || !UniLabel2) return;
  // Keeps the buttons 30 pixels from the right edge: a width of 900 and a 23-pixel button give
  // left 847.
  UniSpeedButton2->SetLeft(Width() - UniSpeedButton2->Width() - 30);
  UniSpeedButton4->SetLeft(Width() - UniSpeedButton4->Width() - 30);
  UniLabel2->SetLeft(Width() - UniLabel2->Width() - UniSpeedButton2->Width() - 30);
}

void TUniForm1::Timer1Timer(TObject*)
{
  RunSchedulerTick(*this);
}

void TUniForm1::Timer5Timer(TObject*)
{
  RunProgressTick(*this);
}

namespace {

bool IsUnderway(const std::wstring& state)
{
  // A row counts as underway while waiting, downloading or parsing.
  return state == RowWaiting || state == RowDownloading || state == RowParsing;
}

}  // namespace

bool TUniForm1::DownloadsUnderway()
{
  TUniListItems* items = ListView1->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (IsUnderway(RowState(items->Item(i)))) return true;
  return false;
}

void TUniForm1::Timer2Timer(TObject*)
{
  try {
    // 9 means undecided: an empty list gives 0, the first underway row gives 1 and ends the scan,
    // and a done, failed, paused or downloaded row gives 0. Rows [failed, waiting] end at 1, so no
    // shutdown. A list whose rows all hold other states stays at 9 and does nothing.
    int verdict = 9;
    TUniListItems* items = ListView1->Items();
    if (items->Count() == 0) verdict = 0;
    for (int i = 0; i < items->Count(); ++i) {
      const std::wstring s = RowState(items->Item(i));
      if (IsUnderway(s)) {
        verdict = 1;
        break;
      }
      if (s == StateDone || s == RowFailed || s == RowPaused || s == RowDownloaded) verdict = 0;
    }
    if (UniCheckBox1->Checked() && DownloadStartedValue() != 0 && verdict == 0) {
      // Runs the update check before the countdown. The box is then cleared, so the shutdown is
      // started only once.
      Timer8Timer(Timer2);
      Application->ProcessMessages();
      UniCheckBox1->SetCheckedProp(false);
      StartShutdownCountdown();
      Application->ProcessMessages();
    }
  } catch (...) {
  }
}

void TUniForm1::Timer6Timer(TObject*) {}

void TUniForm1::Timer7Timer(TObject*)
{
  try {
    FetchRtmpTool();
    Application->ProcessMessages();
  } catch (...) {
  }
  // Disabled after the attempt whether it succeeded or threw, so the fetch runs at most once per
  // start.
  Timer7->SetEnabled(false);
}

void TUniForm1::Timer8Timer(TObject*)
{
  // Disabled before messages are pumped, so the timer cannot fire again while the check runs.
  Timer8->SetEnabled(false);
  Application->ProcessMessages();
  Guarded([] { RunUpdateCheck(); });
}

// ---------------------------------------------------------------------------
// Small routines

void CopyTextToClipboard(const std::string& text)
{
  // One extra zeroed byte holds the terminator, and the memcpy copies it too.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, text.size() + 1);
  if (!block) return;
  if (void* p = GlobalLock(block)) {
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
  }
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  // After SetClipboardData succeeds the system owns the block; only a failed hand-over frees it
  // here.
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
}

void Delay(int ms)
{
  // Sleeps in 100 ms steps, rounding up: Delay(250) sleeps three times, about 300 ms. Zero or
  // negative values return at once.
  for (int i = 0; i < ms; i += 100) {
    Sleep(100);
    Application->ProcessMessages();
  }
}
