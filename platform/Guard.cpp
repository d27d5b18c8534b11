/*
 * Holds one process-wide handler behind a mutex and passes each reported exception to it, or, with
 * none set, writes a description to the debugger output.
 */
#include "platform/Guard.h"

#include "platform/Win.h"

#include <mutex>

#include "platform/SysUtils.h"

namespace {

std::mutex handlerLock;
BackgroundErrorHandler& Handler()
{
  static BackgroundErrorHandler handler;
  return handler;
}

}  // namespace

void SetBackgroundErrorHandler(BackgroundErrorHandler handler)
{
  std::lock_guard guard(handlerLock);
  Handler() = std::move(handler);
}

void ReportBackgroundError(const std::exception_ptr& error) noexcept
{
  try {
    BackgroundErrorHandler handler;
    {
      std::lock_guard guard(handlerLock);
      // Copied under the lock and called outside it, so a handler that calls
      // SetBackgroundErrorHandler cannot deadlock on the mutex.
      handler = Handler();
    }
    if (handler) {
      handler(error);
      return;
    }
    try {
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      OutputDebugStringW((std::wstring(e.ClassName()) + L": " + e.Message()).c_str());
    } catch (const std::exception& e) {
      OutputDebugStringA(e.what());
    } catch (...) {
      OutputDebugStringW(L"unknown exception");
    }
  } catch (...) {
  }
}
