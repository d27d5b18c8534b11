// The add-task dialog: a DirIzaz page address, the folder to save into and
// the naming options. Its OK reads the page (with the parse-progress window
// showing) and offers the formats found in the resolution dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ParseReply.h"
#include "platform/Strings.h"
#include "widgets/UniButtons.h"
#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"

class TUniListView;

class TUniForm8 : public TUniForm {
  KESTR_CLASS(TUniForm8, TUniForm)
public:
  static void Publish(TPublisher<TUniForm8>& p);
  explicit TUniForm8(TComponent* owner) : TUniForm(owner) {}

  void UniFormCreate(TObject* sender);
  void UniFormActivate(TObject* sender);
  void UniButton1Click(TObject* sender);  // "浏览"
  void UniButton2Click(TObject* sender);  // "确定"
  void UniButton3Click(TObject* sender);  // "取消"
  void UniButton4Click(TObject* sender);  // "清空"
  void UniComboBox1Change(TObject* sender);
  void UniSpeedButton2Click(TObject* sender);
  void FormClose_Self(TObject* sender, TCloseAction& action);
  // A naming option ticked or unticked: written at once where the next
  // start reads it (the main window's close writes it again).
  void NamingOptionClick(TObject* sender);

  // The folder and naming options as the dialog shows them.
  TAddTaskOptions AddTaskOptions();
  // The page address as the OK reads it: trimmed, "https://" read as
  // "http://", "http://" put in front when missing.
  static std::string NormalisePageAddress(const std::wstring& text);

  TUniLabel* UniLabel1 = nullptr;  // "页面地址:"
  TUniEdit* UniEdit1 = nullptr;    // the page address
  TUniLabel* UniLabel2 = nullptr;  // "储存位置:"
  TUniComboBox* UniComboBox1 = nullptr;
  TUniLabel* UniLabel3 = nullptr;  // free space
  TUniCheckBox* UniCheckBox1 = nullptr;  // start at once
  TUniCheckBox* UniCheckBox2 = nullptr;  // make a folder per video
  TUniCheckBox* UniCheckBox4 = nullptr;  // id in the file name
  TUniCheckBox* UniCheckBox6 = nullptr;  // source in the file name
  TUniLabel* UniLabel5 = nullptr;        // the proxy in force
  TUniLabel* UniLabel4 = nullptr;        // the site link's text
  TUniSpeedButton* UniSpeedButton2 = nullptr;
  TUniButton* UniButton1 = nullptr;
  TUniButton* UniButton2 = nullptr;
  TUniButton* UniButton3 = nullptr;
  TUniButton* UniButton4 = nullptr;

protected:
  void DoShow() override;

private:
  bool namingLoaded_ = false;  // the options as stored are shown
  bool opening_ = false;       // shown, not yet activated
};

extern TUniForm8* UniForm8;

// The last page's format labels and media addresses (narrow text); entry k
// of each belong together.
extern TStringList DirizazLabels;
extern TStringList DirizazAddresses;

// What the dialogs change in the main window: by default the program's main
// window (UniForm1); tests put their own.
struct TAddTaskHost {
  std::function<TUniListView*()> downloading;  // ListView1
  std::function<TUniListView*()> downloaded;   // UniListView2
  std::function<void()> showMainWindow;
  std::function<void()> showDownloadedPage;    // "已下载" of UniPageControl3
  std::function<void(const std::wstring& text, int image)> addLogLine;  // a line of the message log
};
// Members left empty are the main window's.
void SetAddTaskHost(const TAddTaskHost& host);
const TAddTaskHost& AddTaskHost();

// Free bytes of the drive a folder names by its first letter ("c" to "z";
// an empty folder means "c:\"); other folders are asked as they are. 0 when
// the system cannot tell.
int64_t DriveFreeSpaceText(const std::wstring& folder);
// Appends n blanks.
void PadSpaces(int n, std::string& s);

// The shell's folder browser (owner, title); false when nothing was
// chosen. Tests put their own in place.
extern std::function<bool(HWND owner, const std::wstring& title, std::wstring& folder)> BrowseForFolderCall;
// How the OK fetches the page (empty: the parser's own proxied fetch).
extern std::function<bool(const std::string& address, std::string& text)> AddTaskPageFetch;

// Registry: HKEY_LOCAL_MACHINE keys and values of the dialog.
inline constexpr wchar_t AddTaskRegistryKey[] = L"Software\\kestr\\pilo";
inline constexpr wchar_t NamingRegistryKey[] = L"Software\\kestr\\youtubedownloadset";
