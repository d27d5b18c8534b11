/*
 * Registers the page control and tab sheet for layouts and creates their Unicode windows, the
 * pages on the system's wide tab control class. Page hot keys are matched through IsWideCharAccel.
 */
#include "widgets/UniPageControl.h"

namespace {

RegisterComponentClass<TUniPageControl> registerUniPageControl;
RegisterComponentClass<TUniTabSheet> registerUniTabSheet;

}  // namespace

int LinkUniPageControl()
{
  return 0;
}

void TUniPageControl::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle_ComCtl(this, params, WC_TABCONTROLW);
}

bool TUniPageControl::IsPageAccel(wchar_t ch, const std::wstring& caption)
{
  return IsWideCharAccel(ch, caption);
}

void TUniTabSheet::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"");
}
