// The keyboard as a person uses it: key presses go through SendInput to the
// foreground window, and the system turns them into the key and character
// messages the program sees.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/Win.h"

namespace kestr::test {

// Keys held down in the order given, then let go in reverse: one key, or a
// chord such as Ctrl+A ({VK_CONTROL, 'A'}).
void PressKeys(std::initializer_list<WORD> keys);

// Each character typed with the key that makes it (with Shift where it
// needs it).
void TypeText(std::wstring_view text);

// One character typed as the system's character input (KEYEVENTF_UNICODE),
// for characters no key makes.
void TypeCharacter(wchar_t c);

}  // namespace kestr::test
