/*
 * Registers the progress bar for layouts and creates its window from the system's wide progress
 * bar class.
 */
#include "widgets/UniProgressBar.h"

namespace {

RegisterComponentClass<TUniProgressBar> registerUniProgressBar;

}  // namespace

int LinkUniProgressBar()
{
  return 0;
}

void TUniProgressBar::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle_ComCtl(this, params, PROGRESS_CLASSW);
}
