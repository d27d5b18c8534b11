// Runs the calling thread's messages (and, on the main thread, the calls
// queued by Synchronize) until a condition holds or a time limit passes.
#pragma once

#include <functional>

#include "platform/Win.h"

namespace kestr::test {

// True when done() became true within timeoutMs.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// Handles whatever arrives during ms milliseconds.
void PumpFor(DWORD ms);

}  // namespace kestr::test
