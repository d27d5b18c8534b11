#include "app/Unit1.h"

#include "skin/SkinDlg.h"

TUniForm1* UniForm1 = nullptr;

namespace {

RegisterComponentClass<TUniForm1> registerForm;

// The main window's skin component starts the skin manager when it loads.
const bool useSkinManager = (UseSkinManage(), true);

// The program's name as the user's locale shows it.
std::wstring ProgramCaption()
{
  switch (GetThreadLocale()) {
    case 1028:  // Chinese (Taiwan)
    case 3076:  // Chinese (Hong Kong)
    case 4100:  // Chinese (Singapore)
      return L"嵐鵲 Dirizaz v0.4.7 正式版";
    case 1033:
    case 2057:
    case 3081:
    case 4105:
    case 5129:  // English
    case 1041:  // Japanese
    case 1042:  // Korean
      return L"Mistjay Dirizaz v0.4.7";
    default:
      return L"岚鹊 Dirizaz v0.4.7 正式版";
  }
}

}  // namespace

void TUniForm1::Publish(TPublisher<TUniForm1>& p)
{
  p.Method(L"UniFormCreate", &TUniForm1::UniFormCreate);
  p.Field(L"SkinData1", &TUniForm1::SkinData1);
}

void TUniForm1::UniFormCreate(TObject*)
{
  std::wstring caption = ProgramCaption();
  SetCaption(caption);
  UniApplication().SetTitle(caption);
}
