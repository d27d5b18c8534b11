/*
 * Holds the re-parse progress window and the ReparseCancel flag; pressing cancel or closing the
 * window sets the flag to -1 and hides the window.
 */
#include "app/ReparseWindow.h"

#include "platform/Application.h"

TUniForm17* UniForm17 = nullptr;
int ReparseCancel = 0;

namespace {

RegisterComponentClass<TUniForm17> registerForm;

}  // namespace

void TUniForm17::Publish(TPublisher<TUniForm17>& p)
{
  p.Field(L"UniLabel1", &TUniForm17::UniLabel1);
  p.Field(L"UniLabel2", &TUniForm17::UniLabel2);
  p.Field(L"UniProgressBar1", &TUniForm17::UniProgressBar1);
  p.Field(L"UniButton1", &TUniForm17::UniButton1);
  p.Method(L"UniButton1Click", &TUniForm17::UniButton1Click);
  p.Method(L"UniFormClose", &TUniForm17::UniFormClose);
}

void TUniForm17::UniButton1Click(TObject*)
{
  ReparseCancel = -1;
  Hide();
  Application->ProcessMessages();
}

void TUniForm17::UniFormClose(TObject*, TCloseAction&)
{
  Hide();
  // Closing takes the cancel button's path, so both end the same way.
  UniButton1->Click();
  Application->ProcessMessages();
}
