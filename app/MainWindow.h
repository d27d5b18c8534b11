// The main window: its start-up brings the program into its working state
// (settings, proxy settings, the task list and its rows, the message log,
// the timers), its close handlers save and undo it; its buttons, menus and
// list handlers act on the tasks by changing row and record states, which
// the scheduler, the progress tick and the download workers follow.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Menus.h"
#include "platform/Spin.h"
#include "platform/Timers.h"
#include "skin/SkinData.h"
#include "widgets/UniButtons.h"
#include "widgets/UniExtCtrls.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"
#include "widgets/UniMenus.h"
#include "widgets/UniPageControl.h"
#include "widgets/UniStatusBar.h"
#include "widgets/TrayIcon.h"
#include "widgets/UniStdCtrls.h"
#include "widgets/WebBrowserControl.h"

struct TProxyEditorState;

class TImageList;

class TUniForm1 : public TUniForm {
  KESTR_CLASS(TUniForm1, TUniForm)
public:
  static void Publish(TPublisher<TUniForm1>& p);
  explicit TUniForm1(TComponent* owner);
  ~TUniForm1() override;

  void Dispatch(TMessage& msg) override;

  // -- Start-up, settings and shutdown
  void UniFormCreate(TObject* sender);
  void UniFormCloseQuery(TObject* sender, bool& canClose);
  void UniFormClose(TObject* sender, TCloseAction& action);
  // The close's steps (settings, pause all, the task list), once: also for
  // the roads that end the program without closing the window.
  void RunCloseSteps();
  void UniFormResize(TObject* sender);
  void FormClose_Self(TObject* sender, TCloseAction& action);
  void Timer1Timer(TObject* sender);
  void Timer2Timer(TObject* sender);
  // Whether a row of the downloading list waits, downloads or is parsed:
  // the automatic shutdown waits for those.
  bool DownloadsUnderway();
  void Timer5Timer(TObject* sender);
  void Timer6Timer(TObject* sender);
  void Timer7Timer(TObject* sender);
  void Timer8Timer(TObject* sender);

  // -- Task commands and list handlers
  void UniBitBtn29Click(TObject* sender);  // new task
  void UniBitBtn1Click(TObject* sender);   // start all
  void UniBitBtn2Click(TObject* sender);   // pause all
  void UniBitBtn3Click(TObject* sender);   // start the selected rows
  void UniBitBtn4Click(TObject* sender);   // pause the selected rows
  void UniBitBtn5Click(TObject* sender);   // re-parse
  void UniBitBtn6Click(TObject* sender);   // select all
  void UniBitBtn7Click(TObject* sender);   // invert the selection
  void UniBitBtn10Click(TObject* sender);  // delete by the active tab
  void UniBitBtn11Click(TObject* sender);  // proxy dialog
  void UniBitBtn20Click(TObject* sender);  // more settings
  void UniBitBtn25Click(TObject* sender);  // empty the trash
  void UniBitBtn26Click(TObject* sender);  // restore from the trash
  void UniBitBtn8Click(TObject* sender);   // converter
  void UniBitBtn13Click(TObject* sender);  // merger
  void UniBitBtn15Click(TObject* sender);  // stand-alone merger
  void UniBitBtn27Click(TObject* sender);  // stand-alone converter
  void UniSpeedButton2Click(TObject* sender);
  void UniSpeedButton3Click(TObject* sender);
  void UniSpeedButton4Click(TObject* sender);
  void UniCheckBox4Click(TObject* sender);
  void UniCheckBox6Click(TObject* sender);
  void UniButton1Click(TObject* sender);
  void UniButton2Click(TObject* sender);
  void UniComboBox1Select(TObject* sender);
  void SpinEdit1Change(TObject* sender);
  // A setting of the settings band changed (the cache size, the sound, the
  // exit question, the deletion after merging): written at once.
  void SettingChange(TObject* sender);
  void UniPanel7Click(TObject* sender);
  void UniListView1Change(TObject* sender, TListItem* item, TItemChange change);
  void UniListView1CustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState state,
                                  bool& defaultDraw);
  void ListView1DblClick(TObject* sender);
  void ListView1KeyDown(TObject* sender, WORD& key, TShiftState shift);
  void UniListView2DblClick(TObject* sender);
  void UniListView2KeyDown(TObject* sender, WORD& key, TShiftState shift);
  void UniListView3KeyDown(TObject* sender, WORD& key, TShiftState shift);
  void UniFormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void UniPageControl3Change(TObject* sender);
  void N1Click(TObject* sender);
  void N5Click(TObject* sender);
  void N7Click(TObject* sender);
  void N10Click(TObject* sender);
  void N11Click(TObject* sender);
  void N13Click(TObject* sender);
  void N14Click(TObject* sender);
  void N16Click(TObject* sender);
  void N17Click(TObject* sender);
  void N18Click(TObject* sender);
  void N19Click(TObject* sender);
  void N20Click(TObject* sender);
  void N22Click(TObject* sender);
  void N24Click(TObject* sender);
  void N26Click(TObject* sender);
  void N55Click(TObject* sender);
  void kestr1Click(TObject* sender);
  void TrayIcon1Click(TObject* sender);
  void TrayIcon1MinimizeToTray(TObject* sender);

  // A message-log line: the current time, the text, the row image.
  void AddLogLine(const std::wstring& text, int image);

  // -- Components of the layout
  TUniPanel* UniPanel1 = nullptr;  // tool bar
  TUniBitBtn* UniBitBtn29 = nullptr;
  TUniBitBtn* UniBitBtn1 = nullptr;
  TUniBitBtn* UniBitBtn2 = nullptr;
  TUniBitBtn* UniBitBtn3 = nullptr;
  TUniBitBtn* UniBitBtn4 = nullptr;
  TUniBitBtn* UniBitBtn10 = nullptr;
  TUniBitBtn* UniBitBtn11 = nullptr;
  TUniBitBtn* UniBitBtn6 = nullptr;
  TUniBitBtn* UniBitBtn7 = nullptr;
  TUniBitBtn* UniBitBtn20 = nullptr;
  TUniBitBtn* UniBitBtn21 = nullptr;
  TUniBitBtn* UniBitBtn22 = nullptr;
  TUniBitBtn* UniBitBtn23 = nullptr;
  TUniBitBtn* UniBitBtn27 = nullptr;
  TUniSpeedButton* UniSpeedButton1 = nullptr;
  TUniSpeedButton* UniSpeedButton2 = nullptr;  // site link
  TUniSpeedButton* UniSpeedButton4 = nullptr;  // microblog link
  TUniLabel* UniLabel2 = nullptr;

  TUniPanel* UniPanel4 = nullptr;  // more settings
  TUniLabel* UniLabel3 = nullptr;
  TUniLabel* UniLabel4 = nullptr;
  TUniLabel* UniLabel5 = nullptr;
  TSpinEdit* SpinEdit1 = nullptr;         // tasks at once
  TUniComboBox* UniComboBox1 = nullptr;   // speed limit
  TSpinEdit* SpinEdit2 = nullptr;         // cache size
  TUniSpeedButton* UniSpeedButton3 = nullptr;  // "检查更新..."
  TUniCheckBox* UniCheckBox1 = nullptr;   // automatic shutdown
  TUniCheckBox* UniCheckBox2 = nullptr;   // delete after merging
  TUniCheckBox* UniCheckBox3 = nullptr;   // sound on success
  TUniCheckBox* UniCheckBox4 = nullptr;   // merge parts
  TUniCheckBox* UniCheckBox5 = nullptr;   // ask before closing
  TUniPanel* Panel1 = nullptr;            // proxy panel
  TUniCheckBox* UniCheckBox6 = nullptr;   // "禁用代理"
  TUniCheckBox* UniCheckBox7 = nullptr;   // "SOCKS5代理(测试)"
  TUniLabel* UniLabel8 = nullptr;
  TUniLabel* UniLabel9 = nullptr;
  TUniLabel* UniLabel10 = nullptr;
  TUniLabel* UniLabel11 = nullptr;
  TUniEdit* UniEdit1 = nullptr;  // proxy address
  TUniEdit* UniEdit2 = nullptr;  // port
  TUniEdit* UniEdit3 = nullptr;  // user name
  TUniEdit* UniEdit4 = nullptr;  // password
  TUniButton* UniButton1 = nullptr;  // "保存"
  TUniButton* UniButton2 = nullptr;  // "使用IE代理"

  TUniPanel* UniPanel5 = nullptr;
  TUniPanel* UniPanel7 = nullptr;  // "显示消息"
  TUniPanel* UniPanel6 = nullptr;  // message log panel
  TUniListView* UniListView1 = nullptr;  // message log
  TUniStatusBar* StatusBar1 = nullptr;

  TUniPageControl* UniPageControl3 = nullptr;
  TUniTabSheet* TabSheet1 = nullptr;
  TUniTabSheet* TabSheet2 = nullptr;
  TUniTabSheet* TabSheet3 = nullptr;
  TUniTabSheet* TabSheet4 = nullptr;
  TUniListView* ListView1 = nullptr;     // downloading
  TUniListView* UniListView2 = nullptr;  // downloaded
  TUniListView* UniListView3 = nullptr;  // trash
  TUniPanel* UniPanel2 = nullptr;
  TUniBitBtn* UniBitBtn24 = nullptr;
  TUniBitBtn* UniBitBtn25 = nullptr;
  TUniBitBtn* UniBitBtn26 = nullptr;
  TWebBrowser* WebBrowser1 = nullptr;
  // The task lists' row images (made at start-up).
  TImageList* ImageList1 = nullptr;

  TUniPopupMenu* PopupMenu1 = nullptr;  // downloading list
  TUniMenuItem *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N26 = nullptr, *N9 = nullptr, *N6 = nullptr,
               *N8 = nullptr, *N16 = nullptr, *N12 = nullptr, *N10 = nullptr, *N11 = nullptr, *N17 = nullptr,
               *N13 = nullptr, *N14 = nullptr, *N23 = nullptr, *N55 = nullptr;
  TUniPopupMenu* PopupMenu2 = nullptr;  // downloaded list
  TUniMenuItem *N18 = nullptr, *N20 = nullptr, *N19 = nullptr;
  TUniPopupMenu* PopupMenu3 = nullptr;  // trash
  TUniMenuItem *N21 = nullptr, *N22 = nullptr, *N24 = nullptr;
  TUniPopupMenu* PopupMenu4 = nullptr;  // notification-area icon
  TUniMenuItem *N1 = nullptr, *kestr1 = nullptr, *N25 = nullptr, *N7 = nullptr;
  TUniPopupMenu* PopupMenu5 = nullptr;
  TUniMenuItem *N2 = nullptr, *Kestr2 = nullptr, *N27 = nullptr, *N15 = nullptr;

  TTrayIcon* TrayIcon1 = nullptr;

  // Skins every window of the program (its layout holds the skin package).
  TSkinData* SkinData1 = nullptr;

  // Made with the window, all off until start-up switches them on.
  TTimer* Timer1 = nullptr;  // scheduler, 1 s
  TTimer* Timer2 = nullptr;  // automatic-shutdown check, 11 s
  TTimer* Timer3 = nullptr;
  TTimer* Timer4 = nullptr;
  TTimer* Timer5 = nullptr;  // progress tick, 0.5 s
  TTimer* Timer6 = nullptr;
  TTimer* Timer7 = nullptr;  // RTMP tool fetch, once
  TTimer* Timer8 = nullptr;  // update check, once

  // Kept while the window is in the clipboard viewer chain.
  HWND NextClipboardViewer = nullptr;

  // What the proxy panel holds.
  TProxyEditorState ProxyPanelState() const;

private:
  void StartUp();
  void LoadWindowSettings();
  void LoadDownloadSettings();
  void LoadProxySettings();
  void ShowProxySettings();
  void LoadTaskRows();
  void WriteLog();
  void SaveWindowSettings();
  void SaveDownloadSettings();
  // What the user changed is written at once, as the close writes it: a
  // session ended by a crash or a power cut keeps it. Not while start-up
  // fills the controls, nor once the close has written.
  void SaveChangedSettings();
  void SaveChangedWindowPlace();
  void WMSysCommand(TMessage& msg);
  void WMDrawClipboard(TMessage& msg);
  void SetProxyEditorsEnabled(bool enabled);
  void RenumberRows(TUniListView* list);

  // What start-up tells in the message log of a stored proxy port that is
  // none; empty when there is nothing to tell.
  std::wstring proxyPortNote_;
  bool closed_ = false;     // the close steps have run
  bool startedUp_ = false;  // start-up has filled the controls
};

extern TUniForm1* UniForm1;

// -1 until the first minimise to the notification area has shown its
// balloon (or the registry says it was shown once), then 0.
extern std::atomic<int32_t> ShowTrayTip;

// Registry keys of the main window's settings (under HKEY_LOCAL_MACHINE).
inline constexpr wchar_t MainFormKey[] = L"Software\\kestr\\youtubemainform";
inline constexpr wchar_t DownloadSetKey[] = L"Software\\kestr\\youtubedownloadset";
inline constexpr wchar_t TrayTipKey[] = L"Software\\quenosoft\\youtubeminitrayico";

// The maker's web site (opened by the site links, named in the message log
// and in the tool downloads' failure texts) and support mail address.
inline constexpr wchar_t MakerSiteAddress[] = L"http://www.dirizaz.com";
inline constexpr wchar_t SupportMailAddressText[] = L"support@quenosoft.com";

// A narrow text on the clipboard as CF_TEXT.
void CopyTextToClipboard(const std::string& text);
// Waits ms milliseconds in steps of 100, processing pending messages.
void Delay(int ms);
