/*
 * Builds SendInput keyboard events: virtual-key downs and ups for key presses, and Unicode events
 * for characters no key makes. TypeText chooses between the two for each character.
 */
#include "tests/support/Keyboard.h"

#include <vector>

namespace kestr::test {

namespace {

INPUT Key(WORD key, bool up)
{
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

void Send(std::vector<INPUT>& inputs)
{
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace

void PressKeys(std::initializer_list<WORD> keys)
{
  std::vector<INPUT> inputs;
  for (WORD key : keys) inputs.push_back(Key(key, false));
  // Releases run from the last key back to the first, so a modifier such as Shift is still held
  // when the main key goes up.
  for (auto it = keys.end(); it != keys.begin();) inputs.push_back(Key(*--it, true));
  Send(inputs);
}

void TypeText(std::wstring_view text)
{
  for (wchar_t c : text) {
    const SHORT scan = VkKeyScanW(c);
    // VkKeyScanW gives -1 when no key of the current layout makes c, so such characters are sent
    // as Unicode input instead.
    if (scan == -1) {
      TypeCharacter(c);
      continue;
    }
    const WORD key = LOBYTE(scan);
    // Bit 0 of the high byte means Shift is needed; other modifier bits are ignored.
    if (HIBYTE(scan) & 1)
      PressKeys({VK_SHIFT, key});
    else
      PressKeys({key});
  }
}

void TypeCharacter(wchar_t c)
{
  std::vector<INPUT> inputs(2);
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = c;
    input.ki.dwFlags = KEYEVENTF_UNICODE;
  }
  inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  Send(inputs);
}

}  // namespace kestr::test
