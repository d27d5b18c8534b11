// TCustomNetSocket: construction, the hidden window, the message dispatch,
// events, errors and logging.
#include "net/NetSocket.h"

#include <atomic>
#include <mutex>

#include "platform/Application.h"
#include "platform/Guard.h"
#include "platform/Sync.h"

namespace {

// Window class shared by every socket in the module; CreateHiddenWindow registers it when it is
// missing, and the destructor unregisters it once no Winsock user is left.
const wchar_t kWindowClass[] = L"XSocketWindowClass";

// Guards registering and unregistering the window class.
TCriticalSection& WindowClassLock()
{
  // Never deleted, so the lock stays usable for socket destructors that run late in program
  // shutdown.
  static TCriticalSection* lock = new TCriticalSection;
  return *lock;
}

// Null means the system tick count is used; SetNetSocketTickSource swaps it atomically so tests
// can do so from any thread.
std::atomic<TNetTickSource> tickSource{nullptr};

}  // namespace

DWORD NetSocketTickCount()
{
  TNetTickSource source = tickSource.load();
  return source ? source() : GetTickCount();
}

void SetNetSocketTickSource(TNetTickSource source)
{
  tickSource.store(source);
}

// ---------------------------------------------------------------------------
// Construction and destruction

TCustomNetSocket::TCustomNetSocket(TComponent* owner) : TComponent(owner)
{
  hSocket_ = INVALID_SOCKET_HANDLE;
  // CreateHiddenWindow can throw; it runs before WinsockAddUse, so a failed construction leaves no
  // use count for the destructor to release.
  CreateHiddenWindow();
  bufSize_ = 1460;
  multiCastIpTTL_ = 1;
  listenBacklog_ = 5;
  bufferedByteCount_ = 0;
  // Resets the addressing, protocol and state fields to a closed TCP stream socket.
  AssignDefaultValue();
  keepAliveOnOff_ = wsKeepAliveOnSystem;
  keepAliveTime_ = 30000;
  keepAliveInterval_ = 1000;
  // Paired with WinsockReleaseUse in the destructor; the use count decides when the window class
  // may be unregistered.
  WinsockAddUse();
}

// Run ahead of the destructor, the Close and CancelDnsLookup calls in DestroyingSteps still reach
// derived overrides; inside ~TCustomNetSocket they resolve to this class's versions.
void TCustomNetSocket::BeforeDestruction()
{
  TComponent::BeforeDestruction();
  DestroyingSteps();
}

void TCustomNetSocket::DestroyingSteps()
{
  // Both BeforeDestruction and the destructor call this, so the flag makes the second call do
  // nothing.
  if (destroyStepsDone_) return;
  destroyStepsDone_ = true;
  // The object is going: nothing may escape from here.
  GuardedVoid([this] {
    CancelDnsLookup();
    if (state_ != wsClosed) Close();
  });
}

TCustomNetSocket::~TCustomNetSocket()
{
  // Also when deleted without Free: no event fires from a dying socket.
  TComponent::BeforeDestruction();
  DestroyingSteps();
  AbandonDnsLookupBuffer();
  // uses is the count left after this socket's release.
  int uses = WinsockReleaseUse();
  DeleteBufferedData();
  DestroyHiddenWindow();
  // Checked again under the lock because another thread may have added a use between the release
  // and the lock; CreateHiddenWindow re-registers under the same lock if the class is gone.
  if (uses < 1) {
    std::lock_guard guard(WindowClassLock());
    if (WinsockUseCount() < 1) UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  }
}

void TCustomNetSocket::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  // Drops the pointer when the logger is removed, so later logging calls never reach a destroyed
  // logger.
  if (operation == TOperation::opRemove && component == netLogger_) netLogger_ = nullptr;
}

void TCustomNetSocket::AssignDefaultValue()
{
  sin_ = {};
  sin_.sin_family = Winsock::AF_INET;
  portStr_.clear();
  portAssigned_ = false;
  portResolved_ = false;
  addrStr_.clear();
  addrAssigned_ = false;
  addrResolved_ = false;
  // With proto marked assigned and set to tcp/SOCK_STREAM, a socket with no SetProto call is a TCP
  // stream socket.
  protoAssigned_ = true;
  protoResolved_ = false;
  protocol_ = Winsock::IPPROTO_TCP;
  protoStr_ = "tcp";
  type_ = Winsock::SOCK_STREAM;
  localPortStr_ = "0";
  localPortResolved_ = false;
  localAddrStr_ = "0.0.0.0";
  lingerOnOff_ = wsLingerOn;
  lingerTimeout_ = 0;
  hSocket_ = INVALID_SOCKET_HANDLE;
  selectMask_ = 0;
  state_ = wsClosed;
  allSent_ = true;
  readCount_ = 0;
  paused_ = false;
  closeInvoked_ = false;
  flushTimeout_ = 60;
  deferredEvents_ = 0;
  deferredCloseError_ = 0;
}

// ---------------------------------------------------------------------------
// Hidden window

void TCustomNetSocket::CreateHiddenWindow()
{
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Held across the lookup and the registration so two threads cannot both register the class, and
  // so the destructor's unregister cannot run between them.
  std::lock_guard guard(WindowClassLock());
  WNDCLASSW wc = {};
  if (!GetClassInfoW(instance, kWindowClass, &wc)) {
    wc = {};
    wc.lpfnWndProc = &TCustomNetSocket::SocketWindowProc;
    // One extra pointer-sized slot per window, holding the owning socket that SocketWindowProc
    // reads back at index 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassW(&wc)) throw ESocketException("Cannot create a hidden window for TNetSocket");
  }
  // Message-only: it needs no desktop and is never shown.
  HWND window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!window) throw ESocketException("Cannot create a hidden window for TNetSocket");
  // Until this runs, messages sent during CreateWindowExW find a null slot and go to
  // DefWindowProcW.
  SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(this));
  handle_ = window;
  // The window's messages arrive only in this thread; DetachFromThread and
  // CollectQueuedSelectEvents compare against it.
  threadId_ = GetCurrentThreadId();
}

void TCustomNetSocket::DestroyHiddenWindow()
{
  if (!handle_) return;
  // Cleared before DestroyWindow, so messages sent while the window is destroyed go to
  // DefWindowProcW and not to this object.
  SetWindowLongPtrW(handle_, 0, 0);
  DestroyWindow(handle_);
  handle_ = nullptr;
}

LRESULT CALLBACK TCustomNetSocket::SocketWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  auto* socket = reinterpret_cast<TCustomNetSocket*>(GetWindowLongPtrW(window, 0));
  if (!socket) return DefWindowProcW(window, msg, wParam, lParam);
  TMessage message{msg, wParam, lParam, 0};
  // The guard catches what the socket's own error path raises.
  GuardedVoid([&] { socket->HandleWindowMessage(message); });
  // Result stays 0 unless a handler sets it, as the default branch of WndProc does with
  // DefWindowProcW.
  return message.Result;
}

void TCustomNetSocket::HandleWindowMessage(TMessage& msg)
{
  // Whatever a handler raises ends here, in WndProc overrides too.
  try {
    WndProc(msg);
  } catch (const std::exception& e) {
    HandleBackGroundException(e);
  } catch (...) {
    // Non-standard exceptions are wrapped so the handler always receives a std::exception.
    HandleBackGroundException(Exception(L"Unknown exception"));
  }
}

void TCustomNetSocket::WndProc(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_ASYNCSELECT:
      WMASyncSelect(msg);
      break;
    case WM_ASYNCGETHOSTBYNAME:
      WMAsyncGetHostByName(msg);
      break;
    case WM_ASYNCGETHOSTBYADDR:
      WMAsyncGetHostByAddr(msg);
      break;
    case WM_CLOSE_DELAYED:
      Close();
      break;
    case WM_NETSOCKET_RELEASE:
      Free();  // this object is gone: touch nothing after
      return;
    case WM_TRIGGER_EXCEPTION:
      throw ESocketException("Test exception in NetSocket");
    default:
      msg.Result = DefWindowProcW(handle_, msg.Msg, msg.WParam, msg.LParam);
      break;
  }
}

void TCustomNetSocket::HandleBackGroundException(const std::exception& e)
{
  // Defaults to aborting the socket; an OnBgException handler keeps it open by setting canClose to
  // false.
  bool canClose = true;
  if (OnBgException) OnBgException(this, e, canClose);
  if (canClose) Abort();
}

void TCustomNetSocket::MessagePump()
{
  // Without MultiThreaded the application's own loop is used; otherwise this thread's queue is
  // drained until empty.
  if (!multiThreaded_) {
    Application->ProcessMessages();
    return;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is taken off the queue here, so the flag is the only trace left for the caller's
    // loop; later messages stay queued.
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Takes the select notifications still queued for this window, so that
// they can be handed on after the window or the selection changes.
void TCustomNetSocket::CollectQueuedSelectEvents()
{
  // PeekMessageW with a window handle only returns messages for windows of the calling thread, so
  // other threads skip the collection.
  if (!handle_ || GetCurrentThreadId() != threadId_) return;
  MSG msg;
  while (PeekMessageW(&msg, handle_, WM_ASYNCSELECT, WM_ASYNCSELECT, PM_REMOVE)) {
    // Notifications for any other handle are dropped.
    if (msg.wParam != hSocket_) continue;
    long bit = LOWORD(msg.lParam);
    deferredEvents_ |= bit;
    // Only FD_CLOSE keeps its error code (HIWORD); errors of the other bits are lost.
    if (bit & Winsock::FD_CLOSE) deferredCloseError_ = HIWORD(msg.lParam);
  }
}

void TCustomNetSocket::PostDeferredEvents()
{
  // Same order as the dispatch table in WMASyncSelect, so deferred reads are handed on before a
  // deferred close.
  const long order[] = {Winsock::FD_CONNECT, Winsock::FD_READ, Winsock::FD_WRITE, Winsock::FD_ACCEPT,
                        Winsock::FD_CLOSE};
  long events = deferredEvents_;
  int closeError = deferredCloseError_;
  deferredEvents_ = 0;
  deferredCloseError_ = 0;
  // The saved bits are cleared first, so they are dropped for good when there is no window or
  // handle.
  if (!handle_ || hSocket_ == INVALID_SOCKET_HANDLE) return;
  for (long bit : order)
    if (events & bit)
      PostMessageW(handle_, WM_ASYNCSELECT, hSocket_, MAKELPARAM(bit, bit == Winsock::FD_CLOSE ? closeError : 0));
}

void TCustomNetSocket::AttachToThread()
{
  if (handle_) {
    // RaiseException returns normally when OnError is assigned, hence the explicit return.
    RaiseException("Cannot attach when not detached");
    return;
  }
  CreateHiddenWindow();
  if (hSocket_ != INVALID_SOCKET_HANDLE) {
    // A paused socket is attached with an empty mask, so it gets no notifications until Resume.
    if (Winsock::WSAAsyncSelect(hSocket_, handle_, WM_ASYNCSELECT, paused_ ? 0 : selectMask_) != 0) {
      SocketError("WSAAsyncSelect");
      return;
    }
    if (!paused_) PostDeferredEvents();
  }
}

void TCustomNetSocket::DetachFromThread()
{
  if (GetCurrentThreadId() != threadId_) {
    RaiseException("Cannot detach from other thread");
    return;
  }
  // Notifications are stopped first so none can be queued between the collection and the window's
  // destruction.
  if (hSocket_ != INVALID_SOCKET_HANDLE) Winsock::WSAAsyncSelect(hSocket_, handle_, 0, 0);
  // Notifications already queued would die with the window.
  CollectQueuedSelectEvents();
  DestroyHiddenWindow();
}

// ---------------------------------------------------------------------------
// Select dispatch

void TCustomNetSocket::WMASyncSelect(TMessage& msg)
{
  const long events = LOWORD(msg.LParam);
  const int error = HIWORD(msg.LParam);
  if (CheckLogOptions(loWsockDump)) {
    // The label only tells whether the message's handle is this socket's current one.
    std::string line = msg.WParam == hSocket_ ? "AsyncSelect CtrlSocket " : "AsyncSelect DataSocket ";
    line += std::to_string(msg.WParam) + ", " + std::to_string(msg.LParam);
    if (events & Winsock::FD_CONNECT) line += " FD_CONNECT";
    if (events & Winsock::FD_READ) line += " FD_READ";
    if (events & Winsock::FD_WRITE) line += " FD_WRITE";
    if (events & Winsock::FD_CLOSE) line += " FD_CLOSE";
    if (events & Winsock::FD_ACCEPT) line += " FD_ACCEPT";
    DebugLog(loWsockDump, line);
  }
  // Logged but otherwise ignored: messages for a handle other than the current one, such as one
  // already closed.
  if (msg.WParam != hSocket_) return;
  if (paused_) {
    // Handed on by Resume: a notification dropped now would not come again.
    deferredEvents_ |= events;
    if (events & Winsock::FD_CLOSE) deferredCloseError_ = error;
    return;
  }
  // Each set bit runs its handler in table order; e.g. FD_READ|FD_CLOSE runs Do_FD_READ and then
  // Do_FD_CLOSE, if the handle is unchanged and the socket not paused.
  struct Step {
    long bit;
    void (TCustomNetSocket::*handler)(TMessage&);
  };
  static const Step steps[] = {
      {Winsock::FD_CONNECT, &TCustomNetSocket::Do_FD_CONNECT}, {Winsock::FD_READ, &TCustomNetSocket::Do_FD_READ},
      {Winsock::FD_WRITE, &TCustomNetSocket::Do_FD_WRITE},     {Winsock::FD_ACCEPT, &TCustomNetSocket::Do_FD_ACCEPT},
      {Winsock::FD_CLOSE, &TCustomNetSocket::Do_FD_CLOSE},
  };
  for (const Step& step : steps) {
    if (!(events & step.bit)) continue;
    // A handler of an earlier step may have closed or paused the socket.
    if (msg.WParam != hSocket_) break;
    // A handler may Pause mid-dispatch; the remaining bits are saved for Resume instead of being
    // lost.
    if (paused_) {
      deferredEvents_ |= step.bit;
      if (step.bit == Winsock::FD_CLOSE) deferredCloseError_ = error;
      continue;
    }
    // Readable through SelectEvent while the handler runs, and reset to 0 after the loop.
    selectEvent_ = step.bit;
    (this->*step.handler)(msg);
  }
  selectEvent_ = 0;
}

void TCustomNetSocket::Do_FD_CONNECT(TMessage& msg)
{
  // A second connect notification for an already connected socket is ignored.
  if (state_ == wsConnected) return;
  int error = HIWORD(msg.LParam);
  // The state becomes connected even on error; OnSessionConnected sees the error, and the socket
  // is then closed if it is still open.
  ChangeState(wsConnected);
  TriggerSessionConnectedSpecial(error);
  if (error != 0 && state_ != wsClosed) Close();
}

// Data can be reported before FD_CONNECT is handled, so a read on an unconnected socket first
// completes the connect.
void TCustomNetSocket::Do_FD_READ(TMessage& msg)
{
  int error = HIWORD(msg.LParam);
  if (state_ != wsConnected) {
    ChangeState(wsConnected);
    TriggerSessionConnectedSpecial(error);
    if (error != 0 && state_ != wsClosed) Close();
  }
  // The connect handler or Close may have replaced or released the handle, so receiving happens
  // only on the same one.
  if (hSocket_ == msg.WParam) ASyncReceive(error, componentOptions_);
}

void TCustomNetSocket::Do_FD_WRITE(TMessage& msg)
{
  TryToSend();
  // OnDataSent fires only once TryToSend has emptied the queue and the handle is unchanged.
  if (allSent_ && hSocket_ == msg.WParam) TriggerDataSent(HIWORD(msg.LParam));
}

void TCustomNetSocket::Do_FD_ACCEPT(TMessage& msg)
{
  TriggerSessionAvailable(HIWORD(msg.LParam));
}

void TCustomNetSocket::Do_FD_CLOSE(TMessage& msg)
{
  // A close reported while still connecting, or after the handle is gone, is ignored here.
  if (state_ == wsConnecting || hSocket_ == INVALID_SOCKET_HANDLE) return;
  int error = HIWORD(msg.LParam);
  // Snapshot compared after each call into user code.
  const uint32_t session = session_;
  // Everything the peer sent is delivered before the close.
  ASyncReceive(error, componentOptions_ & ~TNetSocketOptions(wsoNoReceiveLoop));
  // A data handler may have closed (or closed and reopened) the socket.
  if (session != session_) return;
  FireSessionClosedOnce(error);
  // Checked again because the OnSessionClosed handler may itself have closed or reopened the
  // socket.
  if (session == session_ && state_ != wsClosed) Close();
}

void TCustomNetSocket::ASyncReceive(int error, TNetSocketOptions options)
{
  const uint32_t session = session_;
  for (;;) {
    if (session != session_ || hSocket_ == INVALID_SOCKET_HANDLE) return;
    const int64_t readBefore = readCount_;
    const uint32_t recvBefore = recvCalls_;
    // Cleared so that an error left by the data handler stops the loop.
    lastError_ = 0;
    // The handler is expected to read; when none is assigned the data is read here and thrown
    // away.
    if (!TriggerDataAvailable(error)) {
      // Nobody wants the data: read and drop it.
      char discard[1024];
      if (DoRecv(discard, sizeof discard, 0) < 0) {
        int e = Winsock::WSAGetLastError();
        // No more data waiting: the normal end of draining, not an error.
        if (e == WSAEWOULDBLOCK) {
          lastError_ = 0;
          return;
        }
        lastError_ = e;
      }
    }
    if (options & wsoNoReceiveLoop) return;
    if (lastError_ != 0) return;
    if (session != session_ || hSocket_ == INVALID_SOCKET_HANDLE) return;
    Winsock::u_long pending = 0;
    // FIONREAD asks how many bytes are still waiting; the loop only continues while some are.
    if (Winsock::ioctlsocket(hSocket_, Winsock::FIONREAD, &pending) == Winsock::SOCKET_ERROR) {
      lastError_ = Winsock::WSAGetLastError();
      return;
    }
    if (pending == 0) return;
    // A handler that took nothing would be offered the same bytes forever.
    if (readCount_ == readBefore && recvCalls_ == recvBefore) return;
  }
}

// ---------------------------------------------------------------------------
// State, events

void TCustomNetSocket::ChangeState(TSocketState newState)
{
  TSocketState oldState = state_;
  state_ = newState;
  // OnChangeState fires only for a real change, so setting the same state twice is silent.
  if (oldState != newState) TriggerChangeState(oldState, newState);
}

void TCustomNetSocket::FireSessionClosedOnce(int error)
{
  // closeInvoked_ is cleared by AssignDefaultValue.
  if (closeInvoked_) return;
  closeInvoked_ = true;
  TriggerSessionClosed(error);
}

bool TCustomNetSocket::TriggerDataAvailable(int error)
{
  // Returning false tells ASyncReceive to discard the data itself.
  if (!OnDataAvailable) return false;
  OnDataAvailable(this, error);
  return true;
}

void TCustomNetSocket::TriggerSessionAvailable(int error)
{
  if (OnSessionAvailable) OnSessionAvailable(this, error);
}

// Separate virtual hook that forwards here; overrides can act before OnSessionConnected.
void TCustomNetSocket::TriggerSessionConnectedSpecial(int error)
{
  TriggerSessionConnected(error);
}

void TCustomNetSocket::TriggerSessionConnected(int error)
{
  if (OnSessionConnected) OnSessionConnected(this, error);
}

void TCustomNetSocket::TriggerSessionClosed(int error)
{
  if (OnSessionClosed) OnSessionClosed(this, error);
}

void TCustomNetSocket::TriggerDataSent(int error)
{
  if (CheckLogOptions(loWsockDump)) DebugLog(loWsockDump, "TriggerDataSent " + std::to_string(hSocket_));
  if (OnDataSent) OnDataSent(this, error);
}

void TCustomNetSocket::TriggerSendData(int bytesSent)
{
  if (OnSendData) OnSendData(this, bytesSent);
}

void TCustomNetSocket::TriggerChangeState(TSocketState oldState, TSocketState newState)
{
  if (OnChangeState) OnChangeState(this, oldState, newState);
}

void TCustomNetSocket::TriggerDnsLookupDone(int error)
{
  if (OnDnsLookupDone) OnDnsLookupDone(this, error);
}

void TCustomNetSocket::TriggerError()
{
  if (OnError) OnError(this);
}

// ---------------------------------------------------------------------------
// Errors

void TCustomNetSocket::RaiseException(const std::string& msg)
{
  // With OnError assigned the message text is not passed on and the call returns, so each caller
  // must return afterwards itself.
  if (OnError)
    TriggerError();
  else
    throw ESocketException(msg);
}

void TCustomNetSocket::SocketError(const std::string& op)
{
  // Read first, before any other call can overwrite the library's last error.
  int code = Winsock::WSAGetLastError();
  // For op "Send" the text is the code's description followed by " (#code in Send)".
  std::string line = NetSocketErrorDesc(code) + " (#" + std::to_string(code) + " in " + op + ")";
  // A reset or unconnected socket counts as a lost session: the handle is released, session_
  // bumped so running steps stop, OnSessionClosed fired once, and the state set to closed.
  if (code == WSAECONNRESET || code == WSAENOTCONN) {
    if (hSocket_ != INVALID_SOCKET_HANDLE) {
      Winsock::closesocket(hSocket_);
      hSocket_ = INVALID_SOCKET_HANDLE;
      ++session_;
    }
    if (state_ != wsClosed) FireSessionClosedOnce(code);
    ChangeState(wsClosed);
  }
  // Set before reporting, so an OnError handler can read LastError.
  lastError_ = code;
  RaiseException(line);
}

// ---------------------------------------------------------------------------
// Options, logging

TSocketSendFlags TCustomNetSocket::SendFlags()
{
  // SetSendFlags only stores 0 or MSG_OOB; any other value is reported.
  switch (sendFlags_) {
    case 0:
      return wsSendNormal;
    case Winsock::MSG_OOB:
      return wsSendUrgent;
    default:
      RaiseException("Invalid internal SendFlags");
      return wsSendNormal;
  }
}

void TCustomNetSocket::SetSendFlags(TSocketSendFlags value)
{
  switch (value) {
    case wsSendNormal:
      sendFlags_ = 0;
      break;
    case wsSendUrgent:
      sendFlags_ = Winsock::MSG_OOB;
      break;
    default:
      RaiseException("Invalid SendFlags");
      break;
  }
}

void TCustomNetSocket::SetReqVerLow(uint8_t value)
{
  if (!SetWinsockReqVerLow(value)) {
    // Sets the last error so SocketError reports WSAEINVAL with this text.
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("SetReqVerLow: WinSock version can't be changed now");
  }
}

void TCustomNetSocket::SetReqVerHigh(uint8_t value)
{
  if (!SetWinsockReqVerHigh(value)) {
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("SetReqVerHigh: WinSock version can't be changed now");
  }
}

void TCustomNetSocket::SetNetLogger(TNetLogger* logger)
{
  if (netLogger_ == logger) return;
  // Free notifications move to the new logger, so Notification clears the pointer when it is
  // destroyed.
  if (netLogger_) netLogger_->RemoveFreeNotification(this);
  netLogger_ = logger;
  if (netLogger_) netLogger_->FreeNotification(this);
}

bool TCustomNetSocket::CheckLogOptions(TLogOption option)
{
  // False with no logger, so callers skip building the log text.
  return netLogger_ && (netLogger_->LogOptions() & option) != 0;
}

void TCustomNetSocket::DebugLog(TLogOption option, const std::string& msg)
{
  if (netLogger_) netLogger_->WriteLog(this, option, msg);
}
