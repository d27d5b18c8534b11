// Process entry.
#include "platform/Win.h"

#include "app/Project1.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
  return RunProgram();
}
