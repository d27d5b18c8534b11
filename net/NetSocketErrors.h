// The socket suite's exception and the texts of Windows Sockets error codes.
#pragma once

#include <string>

#include "platform/SysUtils.h"

KESTR_EXCEPTION(ESocketException, Exception);

// The text of a Windows Sockets error code; "Not a WinSock error" for any
// code outside the table.
std::string NetSocketErrorDesc(int errorCode);
