// The single-instance guard: a named 4-byte shared mapping that holds the
// application window of the first instance.
#pragma once

#include "platform/Win.h"

inline constexpr const char* InstanceMappingName = "{CAF49BBB-AC40-4FDE-8797-51D5AEB5KESTRyoutube}";

// Opens the mapping, or creates it holding 0. Without a view there is no
// guard and every instance runs.
void OpenInstanceMapping();
void CloseInstanceMapping();

// The first caller registers its application window and gets false; later
// callers restore that window, bring its last active pop-up forward and get
// true.
bool ActivatePreviousInstance(HWND applicationWindow);
