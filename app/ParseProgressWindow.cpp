/*
 * Handles the parse-progress form's cancel button: it clears the parse flag, lets pending messages
 * run, then aborts the page request and any tool download.
 */
#include "app/ParseProgressWindow.h"

#include "app/ComponentDownload.h"
#include "engine/DirizazPage.h"
#include "net/HttpClient.h"
#include "engine/HttpText.h"
#include "platform/Application.h"

TUniForm4* UniForm4 = nullptr;

namespace {

RegisterComponentClass<TUniForm4> registerForm;

}  // namespace

void TUniForm4::Publish(TPublisher<TUniForm4>& p)
{
  p.Field(L"UniLabel1", &TUniForm4::UniLabel1);
  p.Field(L"UniLabel2", &TUniForm4::UniLabel2);
  p.Field(L"UniLabel3", &TUniForm4::UniLabel3);
  p.Field(L"UniProgressBar1", &TUniForm4::UniProgressBar1);
  p.Field(L"UniButton1", &TUniForm4::UniButton1);
  p.Method(L"UniButton1Click", &TUniForm4::UniButton1Click);
}

void TUniForm4::UniButton1Click(TObject*)
{
  try {
    PageParseActive = 0;
    // Gives the parse loop a turn to see the cleared flag before its request is aborted.
    Application->ProcessMessages();
    ParseHttpClient.Abort();
    // The same button ends a tool download.
    if (ComponentHttpClient) ComponentHttpClient->Abort();
  } catch (...) {
  }
}
