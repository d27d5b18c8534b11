#include "app/ShutdownWindow.h"

#include "app/MainWindowLink.h"

TUniForm13* UniForm13 = nullptr;

namespace {

RegisterComponentClass<TUniForm13> registerForm;

}  // namespace

bool (*ShutdownSystemCall)(const std::string&, const std::string&, unsigned, bool, bool) = ShutdownSystem;
void (*TerminateProgramCall)() = EndProgram;

std::string GetComputerNameStr()
{
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof(name);
  if (!GetComputerNameA(name, &size)) return std::string();
  return std::string(name, size);
}

bool ShutdownSystem(const std::string& machine, const std::string& message, unsigned timeoutSeconds, bool force,
                    bool reboot)
{
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    CloseHandle(token);
  }
  std::string machineName = machine, text = message;
  return InitiateSystemShutdownA(machineName.empty() ? nullptr : machineName.data(), text.data(), timeoutSeconds,
                                 force, reboot) != FALSE;
}

void TUniForm13::Publish(TPublisher<TUniForm13>& p)
{
  p.Field(L"UniLabel1", &TUniForm13::UniLabel1);
  p.Field(L"UniLabel2", &TUniForm13::UniLabel2);
  p.Field(L"UniButton1", &TUniForm13::UniButton1);
  p.Field(L"Timer1", &TUniForm13::Timer1);
  p.Method(L"Timer1Timer", &TUniForm13::Timer1Timer);
  p.Method(L"UniButton1Click", &TUniForm13::UniButton1Click);
  p.Method(L"UniFormClose", &TUniForm13::UniFormClose);
}

void TUniForm13::StartCountdown(int seconds)
{
  ShutdownCountdown = seconds;
  Timer1->SetEnabled(true);
  MainWindowLink().UncheckAutoShutdown();
  UniLabel2->SetCaption(L"");
  Show();
  Application->ProcessMessages();
}

void TUniForm13::Timer1Timer(TObject*)
{
  // A download started during the countdown: the downloads are not all done
  // any more. The countdown goes as if it had never started (closing the
  // window is the user's cancel, which unticks the switch); the check starts
  // it anew once they are done.
  if (MainWindowLink().DownloadsUnderway()) {
    Timer1->SetEnabled(false);
    Hide();
    MainWindowLink().RecheckAutoShutdown();
    return;
  }
  if (ShutdownCountdown < 1) {
    // From here the program ends: neither this window going nor the main
    // window hiding brings back a dialog left open.
    TProgramEnd ending;
    Close();
    Timer1->SetEnabled(false);
    // Saved before the system is asked: it may end the program at once.
    MainWindowLink().RunCloseSteps();
    ShutdownSystemCall(GetComputerNameStr(), "系统将要关机！", 0, false, false);
    TerminateProgramCall();
    return;
  }
  --ShutdownCountdown;
  UniLabel2->SetCaption(L"系统将在" + std::to_wstring(ShutdownCountdown) + L"秒后自动关机");
  Application->ProcessMessages();
}

void TUniForm13::UniButton1Click(TObject*)
{
  MainWindowLink().UncheckAutoShutdown();
  Timer1->SetEnabled(false);
  Close();
}

void TUniForm13::UniFormClose(TObject*, TCloseAction&)
{
  MainWindowLink().UncheckAutoShutdown();
  Timer1->SetEnabled(false);
}
