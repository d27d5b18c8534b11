// Process entry.
#include "platform/Win.h"

#include "app/ProgramStart.h"

// Hands the whole run to RunProgram, whose result becomes the process exit code.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
  return RunProgram();
}
