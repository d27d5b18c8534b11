// The automatic-shutdown window: counts down once all downloads are done,
// then asks the system to shut down and ends the program. A download
// started meanwhile stops the countdown and leaves the switch ticked.
#pragma once

#include <string>

#include "platform/Timers.h"
#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"

class TUniForm13 : public TUniForm {
  KESTR_CLASS(TUniForm13, TUniForm)
public:
  static void Publish(TPublisher<TUniForm13>& p);
  explicit TUniForm13(TComponent* owner) : TUniForm(owner) {}

  // What the main window's shutdown check does: count from seconds, label
  // emptied, shown.
  void StartCountdown(int seconds = 30);

  void Timer1Timer(TObject* sender);
  void UniButton1Click(TObject* sender);
  void UniFormClose(TObject* sender, TCloseAction& action);

  TUniLabel* UniLabel1 = nullptr;
  TUniLabel* UniLabel2 = nullptr;    // "系统将在X秒后自动关机"
  TUniButton* UniButton1 = nullptr;  // "取消关机"
  TTimer* Timer1 = nullptr;          // the countdown, every second

  int ShutdownCountdown = 0;  // seconds left
};

extern TUniForm13* UniForm13;

// The local computer name (empty when the system has none to give).
std::string GetComputerNameStr();
// Enables the shutdown privilege of the process (when it can be looked
// up) and asks the system to shut down machine; true when it accepts.
bool ShutdownSystem(const std::string& machine, const std::string& message, unsigned timeoutSeconds, bool force,
                    bool reboot);

// What the countdown calls at zero, after the main window's close steps:
// ShutdownSystem and EndProgram. Tests put their own in place.
extern bool (*ShutdownSystemCall)(const std::string& machine, const std::string& message, unsigned timeoutSeconds,
                                  bool force, bool reboot);
extern void (*TerminateProgramCall)();
