/*
 * Lets a second instance find the first through one shared 4-byte slot in a named mapping, where
 * the first to claim it leaves its window handle. Opens and closes are counted: only the first
 * open maps and only the last close unmaps.
 */
#include "app/SingleInstance.h"

namespace {

HANDLE mapping = nullptr;
volatile LONG* slot = nullptr;
int openCount = 0;

}  // namespace

void OpenInstanceMapping()
{
  if (openCount++ != 0) return;
  bool created = false;
  mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, InstanceMappingName);
  if (!mapping) {
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, InstanceMappingName);
    created = mapping != nullptr;
  }
  if (!mapping) return;
  slot = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!slot) {
    CloseHandle(mapping);
    mapping = nullptr;
    return;
  }
  if (created) *slot = 0;
}

void CloseInstanceMapping()
{
  if (openCount == 0 || --openCount != 0) return;
  if (slot) UnmapViewOfFile(const_cast<LONG*>(slot));
  if (mapping) CloseHandle(mapping);
  slot = nullptr;
  mapping = nullptr;
}

bool ActivatePreviousInstance(HWND applicationWindow)
{
  if (!slot) return false;
  // Two instances starting at once must not both see an empty slot.
  LONG mine = static_cast<LONG>(reinterpret_cast<uintptr_t>(applicationWindow));
  LONG stored = InterlockedCompareExchange(slot, mine, 0);
  // Zero back means this instance claimed the slot and is the first; otherwise the value is the
  // first instance's window, kept as its low 32 bits.
  if (stored == 0) return false;
  HWND first = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(stored)));
  SendMessageW(first, WM_SYSCOMMAND, SC_RESTORE, 0);
  HWND popup = GetLastActivePopup(first);
  // A visible, enabled popup of the first window, such as an open dialog, is brought to the front.
  if (popup && popup != first && IsWindowVisible(popup) && IsWindowEnabled(popup)) SetForegroundWindow(popup);
  return true;
}
