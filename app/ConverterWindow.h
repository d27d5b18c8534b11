// The simple converter: turns downloaded videos into 3GP, MP4, AVI or FLV
// with the console converter, one file at a time, into the sub-folder
// "转换" of each file's download folder, showing the converter's progress.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ListView.h"
#include "platform/ProgressBar.h"
#include "widgets/UniButtons.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"
#include "widgets/UniPageControl.h"
#include "widgets/UniProgressBar.h"
#include "widgets/UniStdCtrls.h"

// 0 while converting, -1 once the user cancels.
extern volatile int32_t ConvertCancel;

// The converter the command lines name (tests put a stand-in in place).
std::wstring ConverterPath();
void SetConverterPath(const std::wstring& path);

class TImageList;

class TUniForm14 : public TUniForm {
  KESTR_CLASS(TUniForm14, TUniForm)
public:
  static void Publish(TPublisher<TUniForm14>& p);
  explicit TUniForm14(TComponent* owner) : TUniForm(owner) {}

  // Runs a command line hidden (show mode) with its console output read into
  // output, the per-file bar following the converter's duration and time;
  // the exit code, or -1 when the process cannot be started. A cancel ends
  // the process (this one only: never another of the same name).
  int RunFfmpegCaptured(const std::string& commandLine, WORD showMode, std::string& output);
  bool Converting() const { return converting_; }

  void UniFormCreate(TObject* sender);
  // Converts (FLV page): 3GP, MP4, AVI.
  void UniBitBtn1Click(TObject* sender);
  void UniBitBtn2Click(TObject* sender);
  void UniBitBtn3Click(TObject* sender);
  // MP4 page: 3GP, FLV, AVI.
  void UniBitBtn13Click(TObject* sender);
  void UniBitBtn14Click(TObject* sender);
  void UniBitBtn15Click(TObject* sender);
  // Merged FLV page: 3GP, MP4, AVI.
  void UniBitBtn21Click(TObject* sender);
  void UniBitBtn22Click(TObject* sender);
  void UniBitBtn23Click(TObject* sender);
  // Merged MP4 page: 3GP, FLV, AVI.
  void UniBitBtn29Click(TObject* sender);
  void UniBitBtn30Click(TObject* sender);
  void UniBitBtn31Click(TObject* sender);
  // Selection: all, invert, check selected, uncheck selected.
  void UniBitBtn6Click(TObject* sender);
  void UniBitBtn7Click(TObject* sender);
  void UniBitBtn8Click(TObject* sender);
  void UniBitBtn9Click(TObject* sender);
  void UniBitBtn5Click(TObject* sender);
  void UniBitBtn10Click(TObject* sender);
  void UniBitBtn11Click(TObject* sender);
  void UniBitBtn12Click(TObject* sender);
  void UniBitBtn17Click(TObject* sender);
  void UniBitBtn18Click(TObject* sender);
  void UniBitBtn19Click(TObject* sender);
  void UniBitBtn20Click(TObject* sender);
  void UniBitBtn25Click(TObject* sender);
  void UniBitBtn26Click(TObject* sender);
  void UniBitBtn27Click(TObject* sender);
  void UniBitBtn28Click(TObject* sender);
  // Open the output folder of the selected FLV / MP4 row.
  void UniBitBtn4Click(TObject* sender);
  void UniBitBtn16Click(TObject* sender);
  void UniButton1Click(TObject* sender);
  void UniFormClose(TObject* sender, TCloseAction& action);

  TLabel* Label2 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;        // this file
  TUniProgressBar* UniProgressBar11 = nullptr;  // all files
  TUniButton* UniButton1 = nullptr;             // "取消"
  TUniPageControl* UniPageControl2 = nullptr;
  TListView* ListView1 = nullptr;         // downloaded FLV files
  TUniListView* UniListView1 = nullptr;   // downloaded MP4 files
  TListView* ListView2 = nullptr;         // merged FLV files (hidden page)
  TUniListView* UniListView2 = nullptr;   // merged MP4 files (hidden page)
  TUniCheckBox* UniCheckBox1 = nullptr;   // skip existing, FLV
  TUniCheckBox* UniCheckBox2 = nullptr;   // skip existing, MP4
  TUniCheckBox* UniCheckBox3 = nullptr;   // delete the original, FLV
  TUniCheckBox* UniCheckBox4 = nullptr;   // delete the original, MP4
  TUniCheckBox* UniCheckBox5 = nullptr;
  TUniCheckBox* UniCheckBox6 = nullptr;
  TUniCheckBox* UniCheckBox7 = nullptr;
  TUniCheckBox* UniCheckBox8 = nullptr;
  TImageList* ImageList2 = nullptr;  // the rows' images
  // UniBitBtn1..UniBitBtn32 by number (nil when the layout has none).
  TUniBitBtn* Button(int number) const;

  // One of the twelve conversions (command line parts, extension, word).
  struct Target;

private:
  void Convert(int page, const Target& target);
  TCustomListView* PageList(int page) const;
  void SetConvertButtonsEnabled(bool enabled);
  void SelectAll(TCustomListView* list);
  void InvertSelection(TCustomListView* list);
  void CheckSelected(TCustomListView* list, bool checked);
  void OpenOutputFolder(TCustomListView* list);

  bool converting_ = false;
};

extern TUniForm14* UniForm14;
