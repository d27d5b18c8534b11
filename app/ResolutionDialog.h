// The resolution dialog: the formats a DirIzaz page offers; the chosen one
// becomes a task.
#pragma once

#include <string>

#include "widgets/UniButtons.h"
#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"

class TUniForm19 : public TUniForm {
  KESTR_CLASS(TUniForm19, TUniForm)
public:
  static void Publish(TPublisher<TUniForm19>& p);
  explicit TUniForm19(TComponent* owner) : TUniForm(owner) {}
  // Escape, when no control of the dialog takes it, is 取消: the dialog
  // closes and adds nothing.
  void Dispatch(TMessage& msg) override;

  void UniButton1Click(TObject* sender);       // "开始下载"
  void UniButton2Click(TObject* sender);       // closes the dialog
  void UniSpeedButton1Click(TObject* sender);  // "复制地址"

  // The task text of the chosen format (index into DirizazAddresses).
  std::wstring TaskText(int index);

  TUniLabel* UniLabel1 = nullptr;
  TUniLabel* UniLabel2 = nullptr;  // "视频名称:"
  TUniEdit* UniEdit1 = nullptr;    // the video name
  TUniComboBox* UniComboBox1 = nullptr;
  TUniButton* UniButton1 = nullptr;
  TUniSpeedButton* UniSpeedButton1 = nullptr;
};

extern TUniForm19* UniForm19;

// Puts text on the clipboard as Unicode text; false when the clipboard
// cannot be had.
bool PutTextOnClipboard(const std::wstring& text);
