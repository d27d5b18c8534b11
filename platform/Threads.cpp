/*
 * Tracks the main thread, runs worker threads and carries Synchronize calls from workers to the
 * main thread. A worker pushes a pointer to a request on its own stack, sets the queue's event and
 * wakes the main thread. CheckSynchronize on the main thread pops and runs the requests one at a
 * time, marks each done under the lock and notifies; the worker waits for that flag and rethrows
 * any exception that was caught. TThread wraps a _beginthreadex thread whose procedure runs
 * Execute, fires OnTerminate through Synchronize and may free its object.
 */
#include "platform/Threads.h"

#include <process.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/Guard.h"
#include "platform/SysUtils.h"

namespace {

std::atomic<DWORD> mainThread{0};
// The program's start-up runs on the main thread.
[[maybe_unused]] const bool mainThreadKnown = (MainThreadID(), true);

struct SyncRequest {
  std::function<void()> method;
  std::exception_ptr error;
  bool done = false;
};

struct SyncQueue {
  std::mutex lock;
  std::condition_variable finished;
  std::deque<SyncRequest*> pending;
  // Manual reset: set while requests are pending.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A message-only window of the main thread: posting to it wakes the main
  // thread in any message loop, modal ones included.
  std::atomic<HWND> window{nullptr};

  static SyncQueue& Get()
  {
    // Never deleted, so the queue is still alive for threads that synchronise while the program
    // shuts down.
    static SyncQueue* queue = new SyncQueue;  // lives to the end of the process
    return *queue;
  }
};

const UINT kWakeMessage = WM_APP + 0x3F01;

LRESULT CALLBACK SyncWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == kWakeMessage) {
    CheckSynchronize();
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// On the main thread: makes the wake-up window once.
void EnsureSyncWindow()
{
  auto& q = SyncQueue::Get();
  // Only the main thread makes the window, because a window's messages are handled by the thread
  // that created it; later calls return at once.
  if (q.window || !IsMainThread()) return;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = SyncWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TSyncWindow";
  RegisterClassW(&wc);
  // A pop-up, as every hidden window of ours: nothing is worked out for
  // it against the monitors.
  q.window =
      CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void WakeMainThread()
{
  auto& q = SyncQueue::Get();
  // Before the window exists, a WM_NULL thread message is the wake-up; the event set by
  // Synchronize still lets waits that include SyncEvent notice the request.
  if (HWND w = q.window)
    PostMessageW(w, kWakeMessage, 0, 0);
  else
    PostThreadMessageW(MainThreadID(), WM_NULL, 0, 0);
}

}  // namespace

DWORD MainThreadID()
{
  DWORD id = mainThread.load();
  if (!id) {
    DWORD expected = 0;
    // The first thread to ask records itself; compare_exchange stops a racing caller from
    // overwriting it, and both callers then read the winner.
    mainThread.compare_exchange_strong(expected, GetCurrentThreadId());
    id = mainThread.load();
  }
  return id;
}

bool IsMainThread()
{
  return GetCurrentThreadId() == MainThreadID();
}

HANDLE SyncEvent()
{
  return SyncQueue::Get().event;
}

bool CheckSynchronize(DWORD timeoutMs)
{
  if (!IsMainThread()) return false;
  auto& q = SyncQueue::Get();
  EnsureSyncWindow();
  // With a timeout, waits on the event first, returning early as soon as a request is queued.
  if (timeoutMs) WaitForSingleObject(q.event, timeoutMs);
  bool ran = false;
  for (;;) {
    SyncRequest* request;
    {
      std::lock_guard guard(q.lock);
      if (q.pending.empty()) {
        // The event is reset under the same lock that Synchronize holds while pushing and setting
        // it, so a request that was just queued cannot be left with the event cleared.
        ResetEvent(q.event);
        return ran;
      }
      request = q.pending.front();
      q.pending.pop_front();
    }
    // The lock is released while the method runs, so workers can queue more calls meanwhile; an
    // exception is stored for the caller instead of reaching the main thread's loop.
    try {
      request->method();
    } catch (...) {
      request->error = std::current_exception();
    }
    ran = true;
    {
      std::lock_guard guard(q.lock);
      // done is written under the lock that the waiter's predicate reads it with. After this the
      // worker may return and its request on the stack is gone, so the request is not touched
      // again.
      request->done = true;
    }
    q.finished.notify_all();
  }
}

TThread::TThread()
{
  if (IsMainThread()) EnsureSyncWindow();
}

TThread::~TThread()
{
  // A thread cannot wait for itself, so a thread that destroys its own object skips the wait.
  if (started_ && !finished_ && GetCurrentThreadId() != threadId_) {
    Terminate();
    WaitForSingleObject(handle_, INFINITE);
  }
  if (handle_) CloseHandle(handle_);
}

void TThread::BeforeDestruction()
{
  // Runs while the derived part is still whole, in case Execute is still using it; the zero
  // timeout only tests whether the thread has ended.
  if (started_ && GetCurrentThreadId() != threadId_ && WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) {
    Terminate();
    WaitForEnd();
  }
  TObject::BeforeDestruction();
}

void TThread::Start()
{
  // exchange makes a second Start do nothing; when creation fails, the flag is cleared again so
  // Start can be retried.
  if (started_.exchange(true)) return;
  if (IsMainThread()) EnsureSyncWindow();
  unsigned id = 0;
  // Created suspended, so handle_ and threadId_ are stored before Execute can run and read them.
  uintptr_t h = _beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id);
  if (!h) {
    started_ = false;
    throw EThread(Format(L"Thread creation error: %ls", SysErrorMessage(GetLastError()).c_str()));
  }
  handle_ = reinterpret_cast<HANDLE>(h);
  threadId_ = id;
  ResumeThread(handle_);
}

unsigned __stdcall TThread::ThreadProc(void* self)
{
  auto* thread = static_cast<TThread*>(self);
  try {
    if (!thread->Terminated()) thread->Execute();
  } catch (...) {
    thread->fatalException_ = std::current_exception();
    ReportBackgroundError(thread->fatalException_);
  }
  // Both are read before Free can destroy the object; the result becomes the exit code that
  // WaitFor reads with GetExitCodeThread.
  bool freeThread = thread->freeOnTerminate_;
  unsigned result = static_cast<unsigned>(thread->returnValue_.load());
  // Finished is already true while OnTerminate runs.
  thread->finished_ = true;
  GuardedVoid([&] { thread->DoTerminate(); });
  if (freeThread) GuardedVoid([&] { thread->Free(); });
  return result;
}

void TThread::DoTerminate()
{
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

uint32_t TThread::WaitFor()
{
  // Such a thread may free itself, which closes the handle and removes the object while the wait
  // goes on.
  if (freeOnTerminate_) throw EThread(L"Cannot call WaitFor on a FreeOnTerminate thread");
  if (!started_) throw EThread(L"Cannot wait for a thread that was never started");
  if (GetCurrentThreadId() == threadId_) throw EThread(L"A thread cannot wait for itself");
  WaitForEnd();
  DWORD code = 0;
  GetExitCodeThread(handle_, &code);
  return code;
}

void TThread::WaitForEnd()
{
  if (IsMainThread()) {
    HANDLE handles[2] = {handle_, SyncEvent()};
    for (;;) {
      // Index 0 is the thread ending, 1 a queued Synchronize call and 2 a sent message. Serving
      // the last two keeps a worker that synchronises, or sends to a window of the main thread,
      // from deadlocking this wait.
      DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        CheckSynchronize();
      } else if (r == WAIT_OBJECT_0 + 2) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // delivers sent messages
      } else {
        RaiseLastOSError();
      }
    }
  } else {
    WaitForSingleObject(handle_, INFINITE);
  }
}

void TThread::Synchronize(TThread*, const std::function<void()>& method)
{
  // An empty function is ignored; on the main thread the call runs at once, since queuing it would
  // mean waiting on itself.
  if (!method) return;
  if (IsMainThread()) {
    method();
    return;
  }
  auto& q = SyncQueue::Get();
  SyncRequest request;
  request.method = method;
  {
    std::unique_lock guard(q.lock);
    // The request lives in this stack frame, so the function must not return before done is set.
    q.pending.push_back(&request);
    SetEvent(q.event);
  }
  WakeMainThread();
  {
    std::unique_lock guard(q.lock);
    // The predicate guards against spurious wake-ups and against a notify_all that was meant for
    // another request.
    q.finished.wait(guard, [&] { return request.done; });
  }
  if (request.error) std::rethrow_exception(request.error);
}
