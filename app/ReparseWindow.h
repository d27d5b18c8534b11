// The re-parse progress window: accompanies the main window's re-parse
// command; its cancel asks the re-parse loop to stop.
#pragma once

#include "widgets/UniForms.h"
#include "widgets/UniProgressBar.h"
#include "widgets/UniStdCtrls.h"

class TUniForm17 : public TUniForm {
  KESTR_CLASS(TUniForm17, TUniForm)
public:
  static void Publish(TPublisher<TUniForm17>& p);
  explicit TUniForm17(TComponent* owner) : TUniForm(owner) {}

  void UniButton1Click(TObject* sender);
  void UniFormClose(TObject* sender, TCloseAction& action);

  TUniLabel* UniLabel1 = nullptr;
  TUniLabel* UniLabel2 = nullptr;
  TUniProgressBar* UniProgressBar1 = nullptr;
  TUniButton* UniButton1 = nullptr;  // "取消"
};

extern TUniForm17* UniForm17;

// -1 asks the re-parse loop to stop.
extern int ReparseCancel;
