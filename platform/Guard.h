// The one guard at every boundary where an exception must not pass: window
// procedures, hooks, timer and thread procedures, COM methods, synchronised
// calls. What it catches goes to the background-error handler.
#pragma once

#include <exception>
#include <functional>

// Receives exceptions caught at a boundary. The application installs its
// own; the default writes the message to the debugger output.
using BackgroundErrorHandler = std::function<void(const std::exception_ptr&)>;
void SetBackgroundErrorHandler(BackgroundErrorHandler handler);
void ReportBackgroundError(const std::exception_ptr& error) noexcept;

// Runs body; an exception is reported and `fallback` returned instead.
template <typename F, typename R = decltype(std::declval<F>()())>
R Guarded(F&& body, R fallback = R()) noexcept
{
  try {
    return body();
  } catch (...) {
    ReportBackgroundError(std::current_exception());
    return fallback;
  }
}

template <typename F>
void GuardedVoid(F&& body) noexcept
{
  try {
    body();
  } catch (...) {
    ReportBackgroundError(std::current_exception());
  }
}
