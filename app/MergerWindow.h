// The simple merger: joins the segments of a segmented video into one file
// with the merge tools (flvbind.exe for FLV, F4V and M4V, mp4box.exe for
// MP4), one group of segments at a time, into the sub-folder "合并" of the
// download folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ListView.h"
#include "platform/ProgressBar.h"
#include "widgets/UniButtons.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"
#include "widgets/UniStdCtrls.h"

// -1 once the user cancelled the running merge; 0 at the start of each.
extern volatile int32_t MergeCancel;
// The output path (narrow) of the group being merged.
extern std::string MergeOutput;

// The folder of the merge tools and of the batch file for long command
// lines (narrow; tests put their own).
std::string MergerToolFolder();
void SetMergerToolFolder(const std::string& folder);

// The batch file a long merge command line runs through (narrow).
std::string MergeBatchFile();

// Runs a command line in a new console with the show mode and waits for it,
// processing messages every 100 ms; the exit code, or -1 when it cannot
// start. A cancel ends the process and what it started.
int32_t RunAndWait(const std::string& commandLine, WORD showMode);
// Ends every running process whose executable name, or whose whole entry,
// equals name ignoring case (exit code 0). Only for the program's own
// leftover tools at start-up: it reaches every process of the machine.
void KillProcessByName(const std::string& name);

class TImageList;
// The images of the converter's and the merger's rows: 0 pending, 1 done.
TImageList* MakeRowImages(TComponent* owner);

// Longer command lines go through a batch file and the command interpreter.
inline constexpr size_t MaxDirectCommandLine = 5000;

class TUniForm7 : public TUniForm {
  KESTR_CLASS(TUniForm7, TUniForm)
public:
  static void Publish(TPublisher<TUniForm7>& p);
  explicit TUniForm7(TComponent* owner) : TUniForm(owner) {}

  bool Merging() const { return merging_; }

  void UniFormCreate(TObject* sender);
  void UniBitBtn1Click(TObject* sender);  // smart merge of the downloaded files
  void UniBitBtn3Click(TObject* sender);  // smart merge of the converted files
  void UniBitBtn2Click(TObject* sender);  // open the merged files' folder
  void UniButton1Click(TObject* sender);  // cancel
  void UniFormClose(TObject* sender, TCloseAction& action);

  TLabel* Label2 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TUniButton* UniButton1 = nullptr;      // "取消"
  TUniCheckBox* UniCheckBox1 = nullptr;  // "忽略已合并视频"
  TListView* ListView1 = nullptr;        // downloaded files
  TUniListView* UniListView1 = nullptr;  // converted files
  TUniBitBtn* UniBitBtn1 = nullptr;
  TUniBitBtn* UniBitBtn2 = nullptr;
  TUniBitBtn* UniBitBtn3 = nullptr;
  TUniBitBtn* UniBitBtn4 = nullptr;
  TImageList* ImageList2 = nullptr;  // the rows' images

private:
  void Merge(TCustomListView* list, bool converted);
  void SetStartButtonsEnabled(bool enabled);

  bool merging_ = false;
};

extern TUniForm7* UniForm7;
