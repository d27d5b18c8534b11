// The parse-progress window: shows while a DirIzaz page is read (its cancel
// ends the read) and while an auxiliary tool downloads.
#pragma once

#include "widgets/UniForms.h"
#include "widgets/UniProgressBar.h"
#include "widgets/UniStdCtrls.h"

class TUniForm4 : public TUniForm {
  KESTR_CLASS(TUniForm4, TUniForm)
public:
  static void Publish(TPublisher<TUniForm4>& p);
  explicit TUniForm4(TComponent* owner) : TUniForm(owner) {}

  void UniButton1Click(TObject* sender);

  TUniLabel* UniLabel1 = nullptr;  // what is going on
  TUniLabel* UniLabel2 = nullptr;  // the step in progress
  TUniLabel* UniLabel3 = nullptr;  // the proxy in force
  TUniProgressBar* UniProgressBar1 = nullptr;
  TUniButton* UniButton1 = nullptr;  // "取消"
};

// Made when needed (no window exists between uses).
extern TUniForm4* UniForm4;
