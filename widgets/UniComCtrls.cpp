/*
 * Creates a common control's window in its Unicode class and, on a Unicode platform, switches the
 * control to wide notifications; an empty class name throws.
 */
#include "widgets/UniComCtrls.h"

#include "widgets/UniSystem.h"

void CreateUnicodeHandle_ComCtl(TWinControl* control, const TCreateParams& params, const std::wstring& systemClassName)
{
  if (systemClassName.empty())
    throw EUniInternalError(L"UNI Internal Error: Only call CreateUnicodeHandle_ComCtl for Common Controls.");
  CreateUnicodeHandle(control, params, systemClassName);
  if (UnicodePlatform) SendMessageW(control->Handle(), CCM_SETUNICODEFORMAT, TRUE, 0);
}
