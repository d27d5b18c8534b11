#include "app/AddTaskDialog.h"

#include "platform/Win.h"

#include <shlobj.h>

#include "app/ComponentDownload.h"
#include "app/MainWindowLink.h"
#include "app/Native.h"
#include "app/MainWindow.h"
#include "app/ResolutionDialog.h"
#include "app/ParseProgressWindow.h"
#include "engine/ByteSize.h"
#include "engine/CodePage.h"
#include "engine/DirizazPage.h"
#include "net/NetUrl.h"
#include "platform/Application.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "widgets/UniSysUtils.h"

TUniForm8* UniForm8 = nullptr;
TStringList DirizazLabels;
TStringList DirizazAddresses;
std::function<bool(const std::string&, std::string&)> AddTaskPageFetch;

namespace {

RegisterComponentClass<TUniForm8> registerForm;

TAddTaskHost addTaskHost;

bool ShellBrowseForFolder(HWND owner, const std::wstring& title, std::wstring& folder)
{
  wchar_t display[MAX_PATH + 1] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return false;
  wchar_t path[MAX_PATH + 1] = {};
  const bool ok = SHGetPathFromIDListW(list, path) != FALSE;
  CoTaskMemFree(list);
  if (ok) folder = path;
  return ok && !folder.empty();
}

// ShowMessage: the application's title over the text.
void ShowMessage(const wchar_t* text)
{
  WideMessageBox(text, Application->Title().c_str(), MB_OK);
}

void WriteSavePath(const std::string& folder)
{
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (registry.OpenKey(AddTaskRegistryKey, true)) {
    registry.WriteString(L"savepath", AnsiToWideCP(folder, 936));
    registry.CloseKey();
  }
}

std::wstring FreeSpaceLabel(const std::wstring& folder)
{
  return L"剩余空间:" + AnsiToWideCP(FormatByteSize(DriveFreeSpaceText(folder)), 936);
}

// A video title as a file name: no characters the file system refuses.
std::string TitleAsName(std::string title)
{
  for (char& c : title)
    if (std::string_view("\\/*?|:\"<>").find(c) != std::string_view::npos) c = '_';
  return Trim(title);
}

constexpr wchar_t ParseFailed[] = L"解析失败";

// Why a page read gave nothing, as the message log and the failure box say
// it: the failure the fetch reported or, when the page came, that it held
// no video values.
std::wstring PageReadCause(const TTextFetchResult& failure)
{
  return failure.Ok() ? L"页面中没有找到视频信息" : DescribeTextFailure(failure);
}

std::wstring PageReadFailureLine(const std::string& address, const TTextFetchResult& failure)
{
  // The address may have come from the clipboard, control characters and all.
  return L"解析失败: " + ControlsAsBlanks(AnsiToWideCP(address.substr(0, 300), 936)) + L" - " + PageReadCause(failure);
}

// The message of the exception being handled, when it carries one (a
// server's reason phrase, say: shown on one line).
std::wstring CurrentExceptionMessage()
{
  try {
    throw;
  } catch (const Exception& e) {
    return ControlsAsBlanks(e.Message().substr(0, 200));
  } catch (const std::exception& e) {
    return ControlsAsBlanks(AnsiToWideCP(std::string(e.what()).substr(0, 200), 936));
  } catch (...) {
    return {};
  }
}

// A failure box: its own text, then the cause on a line of its own when one
// is known.
void ShowParseFailure(const std::wstring& text, const std::wstring& cause)
{
  const std::wstring shown = cause.empty() ? text : text + L"\r原因: " + cause;
  WideMessageBox(shown.c_str(), ParseFailed, MB_ICONERROR);
}

}  // namespace

namespace {
constexpr wchar_t AddTaskFolderInvalid[] = L"设置的目录无效";
}  // namespace

void SetAddTaskHost(const TAddTaskHost& host)
{
  addTaskHost = host;
  // What is not given is the program's main window.
  if (!addTaskHost.downloading)
    addTaskHost.downloading = []() -> TUniListView* { return UniForm1 ? UniForm1->ListView1 : nullptr; };
  if (!addTaskHost.downloaded)
    addTaskHost.downloaded = []() -> TUniListView* { return UniForm1 ? UniForm1->UniListView2 : nullptr; };
  if (!addTaskHost.showMainWindow)
    addTaskHost.showMainWindow = [] {
      if (UniForm1) UniForm1->Show();
    };
  if (!addTaskHost.showDownloadedPage)
    addTaskHost.showDownloadedPage = [] {
      if (UniForm1 && UniForm1->UniPageControl3) UniForm1->UniPageControl3->SetActivePageIndex(1);
    };
  if (!addTaskHost.addLogLine)
    addTaskHost.addLogLine = [](const std::wstring& text, int image) {
      if (UniForm1) UniForm1->AddLogLine(text, image);
    };
}

const TAddTaskHost& AddTaskHost()
{
  if (!addTaskHost.downloading) SetAddTaskHost({});
  return addTaskHost;
}

std::function<bool(HWND, const std::wstring&, std::wstring&)> BrowseForFolderCall = ShellBrowseForFolder;

int64_t DriveFreeSpaceText(const std::wstring& folder)
{
  std::wstring root = L"c:\\";
  if (!folder.empty()) {
    const wchar_t first = static_cast<wchar_t>(towlower(folder[0]));
    if (first >= L'c' && first <= L'z')
      root = std::wstring(1, first) + L":\\";
    else
      root = folder;
  }
  ULARGE_INTEGER free = {};
  if (!GetDiskFreeSpaceExW(root.c_str(), &free, nullptr, nullptr)) return 0;
  return static_cast<int64_t>(free.QuadPart);
}

void PadSpaces(int n, std::string& s)
{
  if (n > 0) s.append(static_cast<size_t>(n), ' ');
}

void TUniForm8::Publish(TPublisher<TUniForm8>& p)
{
  p.Field(L"UniLabel1", &TUniForm8::UniLabel1);
  p.Field(L"UniEdit1", &TUniForm8::UniEdit1);
  p.Field(L"UniLabel2", &TUniForm8::UniLabel2);
  p.Field(L"UniComboBox1", &TUniForm8::UniComboBox1);
  p.Field(L"UniLabel3", &TUniForm8::UniLabel3);
  p.Field(L"UniCheckBox1", &TUniForm8::UniCheckBox1);
  p.Field(L"UniCheckBox2", &TUniForm8::UniCheckBox2);
  p.Field(L"UniCheckBox4", &TUniForm8::UniCheckBox4);
  p.Field(L"UniCheckBox6", &TUniForm8::UniCheckBox6);
  p.Field(L"UniLabel5", &TUniForm8::UniLabel5);
  p.Field(L"UniLabel4", &TUniForm8::UniLabel4);
  p.Field(L"UniSpeedButton2", &TUniForm8::UniSpeedButton2);
  p.Field(L"UniButton1", &TUniForm8::UniButton1);
  p.Field(L"UniButton2", &TUniForm8::UniButton2);
  p.Field(L"UniButton3", &TUniForm8::UniButton3);
  p.Field(L"UniButton4", &TUniForm8::UniButton4);
  p.Method(L"UniFormCreate", &TUniForm8::UniFormCreate);
  p.Method(L"UniFormActivate", &TUniForm8::UniFormActivate);
  p.Method(L"UniButton1Click", &TUniForm8::UniButton1Click);
  p.Method(L"UniButton2Click", &TUniForm8::UniButton2Click);
  p.Method(L"UniButton3Click", &TUniForm8::UniButton3Click);
  p.Method(L"UniButton4Click", &TUniForm8::UniButton4Click);
  p.Method(L"UniComboBox1Change", &TUniForm8::UniComboBox1Change);
  p.Method(L"UniSpeedButton2Click", &TUniForm8::UniSpeedButton2Click);
  p.Method(L"FormClose_Self", &TUniForm8::FormClose_Self);
  p.Method(L"NamingOptionClick", &TUniForm8::NamingOptionClick);
}

void TUniForm8::UniFormCreate(TObject*)
{
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A value that is not there reads as nothing.
    auto read = [&registry](const wchar_t* name, std::wstring& value) {
      if (!registry.ValueExists(name)) return false;
      value = registry.ReadString(name);
      return true;
    };
    std::wstring savePath;
    bool saved = false;
    if (registry.OpenKeyReadOnly(AddTaskRegistryKey)) {
      saved = read(L"savepath", savePath);
      registry.CloseKey();
    }
    // The naming options as the main window last saved them.
    if (registry.OpenKeyReadOnly(NamingRegistryKey)) {
      std::wstring value;
      if (read(L"piloidinfilename", value) && Trim(value) == L"0") UniCheckBox4->SetCheckedProp(false);
      if (read(L"piloartorinfilename", value) && Trim(value) == L"0") UniCheckBox6->SetCheckedProp(false);
      registry.CloseKey();
    }
    // Before any folder was saved the layout's first choice stands.
    if (saved) UniComboBox1->SetText(savePath);
    UniLabel3->SetCaption(FreeSpaceLabel(UniComboBox1->Text()));
  } catch (...) {
  }
  namingLoaded_ = true;
}

void TUniForm8::NamingOptionClick(TObject*)
{
  if (!namingLoaded_) return;
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(NamingRegistryKey, true)) return;
    registry.WriteString(L"piloidinfilename", UniCheckBox4->Checked() ? L"1" : L"0");
    registry.WriteString(L"piloartorinfilename", UniCheckBox6->Checked() ? L"1" : L"0");
  } catch (...) {
  }
}

void TUniForm8::DoShow()
{
  opening_ = true;
  TUniForm::DoShow();
}

void TUniForm8::UniFormActivate(TObject*)
{
  // Each opening starts from an empty address; coming back to the open
  // dialog from another window keeps what was typed.
  if (!opening_) return;
  opening_ = false;
  UniEdit1->SetText(L"");
  Application->ProcessMessages();
}

void TUniForm8::UniButton1Click(TObject*)
{
  std::wstring chosen;
  const std::wstring title =
      L"请选择保存下载视频文件的目录：\r\r注意:修改下载目录需要重启下载器才能生效";
  if (!BrowseForFolderCall || !BrowseForFolderCall(Handle(), title, chosen)) return;
  std::wstring folder = Trim(chosen);
  if (folder.empty()) return;
  if (folder.back() != L'\\') folder += L'\\';
  // Only a folder that is there, or could be made, is remembered and shown.
  bool made = false;
  try {
    made = WideDirectoryExists(folder) || WideForceDirectories(folder);
  } catch (...) {
  }
  if (!made) {
    ShowMessage(AddTaskFolderInvalid);
    UniComboBox1->SetItemIndex(0);
    UniLabel3->SetCaption(FreeSpaceLabel(UniComboBox1->Text()));
    return;
  }
  WriteSavePath(WideToAnsiCP(folder, 936));
  UniComboBox1->SetText(folder);
  UniLabel3->SetCaption(FreeSpaceLabel(folder));
}

std::string TUniForm8::NormalisePageAddress(const std::wstring& text)
{
  std::string address = Trim(WideToAnsiCP(text, 936));
  for (size_t at; (at = address.find("https://")) != std::string::npos;) address.replace(at, 8, "http://");
  const std::string scheme = AddressScheme(address);
  if (scheme == "https") return "http" + address.substr(5);  // in capitals
  // One that names its own scheme keeps it: "http" in any case, and any
  // other ("htp:/x", "ftp://x") for the read to refuse at once, where
  // "http://" in front would make it a host name to look up.
  if (!scheme.empty()) return address;
  if (address.find("http://") == std::string::npos) address = "http://" + address;
  return address;
}

TAddTaskOptions TUniForm8::AddTaskOptions()
{
  TAddTaskOptions options;
  options.saveFolder = UniComboBox1->Text();
  options.autoCreateFolder = UniCheckBox2->Checked();
  options.idInName = UniCheckBox4->Checked();
  options.sourceInName = UniCheckBox6->Checked();
  return options;
}

void TUniForm8::UniButton2Click(TObject*)
{
  // 1. The folder must exist or be made.
  const std::wstring folderText = UniComboBox1->Text();
  bool folderOk = false;
  try {
    if (!Trim(folderText).empty()) {
      if (!WideDirectoryExists(folderText)) WideForceDirectories(folderText);
      folderOk = WideDirectoryExists(folderText);
    }
  } catch (...) {
    folderOk = false;
  }
  if (!folderOk) {
    ShowMessage(AddTaskFolderInvalid);
    return;
  }
  Hide();
  WriteSavePath(WideToAnsiCP(folderText, 936));

  const TAddTaskHost& host = AddTaskHost();
  TUniForm4* progress = nullptr;
  // Why the page read failed, once it has (and was not cancelled).
  TTextFetchResult failure;
  bool readFailed = false;
  try {
    progress = TCustomForm::Create<TUniForm4>(Application);
    progress->UniLabel3->SetCaption(UniLabel5->Caption());
    progress->Show();
    progress->Repaint();

    const std::wstring typed = UniEdit1->Text();
    const std::string address = NormalisePageAddress(typed);
    DirizazLabels.Clear();
    DirizazAddresses.Clear();
    std::string title;
    bool parsed = false;
    bool chooseFormat = false;
    if (Trim(typed).empty()) {
      // Nothing to read: fail at once instead of knocking on "http://".
      PageParseActive = -1;
      failure = TTextFailure::BadAddress;
    } else {
      parsed = ParseDirizazPage(address, title, DirizazLabels, DirizazAddresses, AddTaskPageFetch, &failure);
    }

    if (parsed) {
      if (!UniForm19) UniForm19 = TCustomForm::Create<TUniForm19>(Application);
      UniForm19->UniEdit1->SetText(AnsiToWideCP(TitleAsName(title), 936));
      UniForm19->UniComboBox1->Items()->Clear();
      const wchar_t* const notFound =
          L"#3解析失败,在该页面没有找到视频.目前仅支持单个视频下载,暂不支持播放列表解析";
      if (DirizazLabels.Count() != DirizazAddresses.Count()) {
        WideMessageBox(notFound, ParseFailed, MB_ICONERROR);
      } else {
        for (int i = 0; i < DirizazLabels.Count(); ++i)
          UniForm19->UniComboBox1->Items()->Add(AnsiToWideCP(DirizazLabels[i], 936));
        if (DirizazLabels.Count() > 0) {
          UniForm19->UniComboBox1->SetItemIndex(0);
          chooseFormat = true;
        } else {
          WideMessageBox(notFound, ParseFailed, MB_ICONERROR);
        }
      }
    } else if (PageParseActive != 0) {
      readFailed = true;
      if (host.addLogLine) host.addLogLine(PageReadFailureLine(address, failure), 1);
      ShowParseFailure(L"#2解析失败,可能是以下原因:\r1.不是dirizaz.com的视频播放页面.\r2.暂不支持dirizaz直播视频的解析\r"
                       L"3.dirizaz在中国大陆地区需要代理才能访问,可以在主界面列表顶部设置",
                       PageReadCause(failure));
    }

    progress->UniProgressBar1->SetPosition(progress->UniProgressBar1->Max());
    if (host.showMainWindow) host.showMainWindow();
    progress->Hide();
    progress->Close();
    TUniForm4* done = progress;
    progress = nullptr;
    done->Free();
    Close();
    // Shown last, once the main window is back: the dialog is then the
    // active window and Enter reaches its default button.
    if (chooseFormat) UniForm19->Show();
  } catch (...) {
    if (PageParseActive != 0)
      ShowParseFailure(L"#解析失败,可能是以下原因:\r1.不是dirizaz.com的视频播放页面.\r"
                       L"2.dirizaz在中国大陆地区需要代理才能访问,可以在主界面列表顶部设置",
                       readFailed ? PageReadCause(failure) : CurrentExceptionMessage());
    try {
      if (progress) {
        progress->Hide();
        progress->Free();
      }
    } catch (...) {
    }
    try {
      if (host.showDownloadedPage) host.showDownloadedPage();
      Close();
    } catch (...) {
    }
  }
}

void TUniForm8::UniButton3Click(TObject*)
{
  Close();
}

void TUniForm8::UniButton4Click(TObject*)
{
  UniEdit1->SetText(L"");
}

void TUniForm8::UniComboBox1Change(TObject*)
{
  UniLabel3->SetCaption(FreeSpaceLabel(UniComboBox1->Text()));
}

void TUniForm8::UniSpeedButton2Click(TObject*)
{
  OpenWithShell(MakerSiteAddress);
}

void TUniForm8::FormClose_Self(TObject*, TCloseAction& action)
{
  action = caFree;
}
