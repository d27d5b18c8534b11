// The delete-all dialog: removes every task of the downloaded list (when
// its tab is active) or of the trash for good, and their files when asked.
#pragma once

#include "widgets/UniButtons.h"
#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"

class TUniForm11 : public TUniForm {
  KESTR_CLASS(TUniForm11, TUniForm)
public:
  static void Publish(TPublisher<TUniForm11>& p);
  explicit TUniForm11(TComponent* owner) : TUniForm(owner) {}

  void UniBitBtn1Click(TObject* sender);
  void UniBitBtn2Click(TObject* sender);

  TUniLabel* UniLabel1 = nullptr;
  TUniCheckBox* UniCheckBox1 = nullptr;  // "同时删除文件"
  TUniBitBtn* UniBitBtn1 = nullptr;      // "确认删除"
  TUniBitBtn* UniBitBtn2 = nullptr;      // "取消"
};

extern TUniForm11* UniForm11;
