// Program start: the application object, the main window, the message loop.
#include "platform/Win.h"

#include "app/Unit1.h"
#include "platform/Application.h"
#include "widgets/UniForms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
  try {
    Application->Initialize();
    UniApplication();
    Application->SetTitle(L"岚鹊 Dirizaz  v0.4.7 正式版");
    Application->CreateForm(UniForm1);
    Application->Run();
  } catch (...) {
    Application->HandleException(Application);
  }
  Application->DestroyComponents();
  return 0;
}
