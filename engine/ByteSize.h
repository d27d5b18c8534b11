// The human-readable byte size of every size column and dialog.
#pragma once

#include <cstdint>
#include <string>

// "%.2f GB", "%.2f MB", "%.2f KB" (the user's decimal separator) or the
// byte count followed by "B".
std::string FormatByteSize(int64_t bytes);
// The same with a given decimal separator.
std::string FormatByteSize(int64_t bytes, char decimalSeparator);
