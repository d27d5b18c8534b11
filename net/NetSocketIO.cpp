// TCustomNetSocket: the send queue, receiving, closing, pausing and
// adopting a handle.
#include <algorithm>
#include <mutex>

#include "net/NetSocket.h"
#include "platform/Sync.h"

namespace {

// One lock for the send queues of all sockets.
TCriticalSection& SendLock()
{
  // One lock serves every socket; it is created on first call and never deleted.
  static TCriticalSection* lock = new TCriticalSection;
  return *lock;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending

int64_t TCustomNetSocket::BufferedByteCount() const
{
  // Read under the lock because the sending loop changes the count.
  std::lock_guard guard(SendLock());
  return bufferedByteCount_;
}

void TCustomNetSocket::PutDataInSendBuffer(const void* data, int len)
{
  // Zero, negative lengths and null data are ignored.
  if (len < 1 || !data) return;
  std::lock_guard guard(SendLock());
  // The queue is a list of TBuffer blocks of bufSize_ each. The last block is filled first, then
  // new blocks are appended until everything is copied. For example, with 1000 bytes free in the
  // last block, 5000 bytes go in as 1000 there and 4000 in a new block of 4096.
  if (bufList_.empty()) bufList_.push_back(std::make_unique<TBuffer>(bufSize_));
  // The count rises by the full length before the copy.
  bufferedByteCount_ += len;
  auto* p = static_cast<const char*>(data);
  int remaining = len;
  int n = bufList_.back()->Write(p, remaining);
  p += n;
  remaining -= n;
  while (remaining > 0) {
    bufList_.push_back(std::make_unique<TBuffer>(bufSize_));
    n = bufList_.back()->Write(p, remaining);
    p += n;
    remaining -= n;
  }
  allSent_ = false;
}

void TCustomNetSocket::DeleteBufferedData()
{
  std::lock_guard guard(SendLock());
  bufList_.clear();
  bufferedByteCount_ = 0;
  // The generation moves on so that a TryToSend loop in progress notices the queue was dropped
  // under it.
  ++queueGeneration_;
}

int TCustomNetSocket::Send(const void* data, int len)
{
  // Only connected states may send; otherwise the error is WSAENOTCONN.
  if (state_ != wsConnected && state_ != wsSocksConnected) {
    Winsock::WSASetLastError(WSAENOTCONN);
    SocketError("Send");
    return -1;
  }
  // Cleared before TryToSend, so allSent_ afterwards reflects this call.
  allSent_ = false;
  int result = 0;
  if (len > 0) {
    PutDataInSendBuffer(data, len);
    result = len;
  }
  TryToSend();
  // OnDataSent comes from the message loop, never from inside Send.
  if (allSent_ && hSocket_ != INVALID_SOCKET_HANDLE)
    PostMessageW(handle_, WM_ASYNCSELECT, hSocket_, MAKELPARAM(Winsock::FD_WRITE, 0));
  // Returns the number of bytes queued, not the number sent. A length of 0 or less returns 0 but
  // still runs TryToSend.
  return result;
}

int TCustomNetSocket::SendStr(const std::string& str)
{
  // An empty string returns 0 without calling Send, so no FD_WRITE message is posted.
  if (str.empty()) return 0;
  return Send(str.data(), static_cast<int>(str.size()));
}

int TCustomNetSocket::SendTo(const Winsock::TSockAddrIn& dest, int destLen, const void* data, int len)
{
  // Bypasses the queue: the datagram goes straight to dest with the current send flags.
  int n = Winsock::sendto(hSocket_, static_cast<const char*>(data), len, sendFlags_,
                          reinterpret_cast<const Winsock::TSockAddr*>(&dest), destLen);
  if (n >= 1) {
    TriggerSendData(n);
    // When a UDP socket's queue is empty, an FD_WRITE message is posted, as Send does, so the
    // completion comes through the message loop.
    if (type_ == Winsock::SOCK_DGRAM && BufferedByteCount() == 0 && hSocket_ != INVALID_SOCKET_HANDLE)
      PostMessageW(handle_, WM_ASYNCSELECT, hSocket_, MAKELPARAM(Winsock::FD_WRITE, 0));
  }
  return n;
}

int TCustomNetSocket::RealSend(const char* data, int len)
{
  int n;
  // UDP sends each queued chunk to sin_ as one datagram, so chunk boundaries become datagram
  // boundaries.
  if (type_ == Winsock::SOCK_DGRAM)
    n = Winsock::sendto(hSocket_, data, len, sendFlags_, reinterpret_cast<const Winsock::TSockAddr*>(&sin_),
                        sizeof sin_);
  else
    n = Winsock::send(hSocket_, data, len, sendFlags_);
  // TriggerSendData runs only when bytes went out; its handlers may queue more data or close the
  // socket.
  if (n >= 1) TriggerSendData(n);
  return n;
}

void TCustomNetSocket::TryToSend()
{
  // OnSendData may send more: the running loop picks that up, in order.
  if (inTryToSend_) return;
  inTryToSend_ = true;
  // Reset clears inTryToSend_ on every return path from the loop.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inTryToSend_};

  for (;;) {
    TBuffer* chunk;
    const char* data;
    int len;
    uint32_t generation;
    {
      // The lock is held only while the chunk is picked. It is released during RealSend so that
      // handlers run from TriggerSendData can queue data.
      std::lock_guard guard(SendLock());
      if (hSocket_ == INVALID_SOCKET_HANDLE || bufList_.empty()) {
        allSent_ = true;
        return;
      }
      chunk = bufList_.front().get();
      data = chunk->Peek(len);
      if (len <= 0) {
        // An empty front block is dropped when others follow it; the last block is kept for
        // PutDataInSendBuffer to reuse.
        if (bufList_.size() > 1) {
          bufList_.erase(bufList_.begin());
          continue;
        }
        allSent_ = true;
        return;
      }
      // The generation is recorded here to detect DeleteBufferedData running during the send.
      generation = queueGeneration_;
    }
    // The handle is saved to detect a close or replacement during the handlers.
    const TSocket s = hSocket_;
    int count = RealSend(data, len);
    if (count > 0) {
      std::lock_guard guard(SendLock());
      // OnSendData may have dropped the queue or closed the socket.
      if (generation != queueGeneration_ || bufList_.empty() || bufList_.front().get() != chunk) return;
      // Clamped at 0 so the count never goes negative.
      bufferedByteCount_ = std::max<int64_t>(0, bufferedByteCount_ - count);
      chunk->Remove(count);
      // The sent bytes are removed first; the loop then stops if the handle changed meanwhile.
      if (s != hSocket_) return;
      // After a partial send, send again: only a send refused with
      // WSAEWOULDBLOCK brings FD_WRITE back.
      continue;
    }
    // Nothing sent and no error: the loop stops quietly.
    if (count == 0) return;
    int error = Winsock::WSAGetLastError();
    switch (error) {
      case WSAEWOULDBLOCK:
        return;  // the rest goes on FD_WRITE
      case WSAECONNRESET:
      case WSAENOTSOCK:
      case WSAENOTCONN:
      case WSAEINVAL:
      case WSAECONNABORTED: {
        if (CheckLogOptions(loWsockErr))
          DebugLog(loWsockErr,
                   " Winsock Send failed - " + NetSocketErrorDesc(error) + " (#" + std::to_string(error) + ")");
        // Read before Close so that SessionClosed carries the send error only when no close was
        // already under way.
        bool fire = !closeInvoked_;
        closeInvoked_ = true;
        Close();
        if (fire) TriggerSessionClosed(error);
        return;
      }
      default:
        // Any other error is reported; the queue is left as it is.
        SocketError("TryToSend failed");
        return;
    }
  }
}

bool TCustomNetSocket::Flush()
{
  const DWORD start = NetSocketTickCount();
  // The timeout is in seconds and converted to milliseconds; 0 or less waits without limit.
  const DWORD limit = flushTimeout_ > 0 ? static_cast<DWORD>(flushTimeout_) * 1000 : INFINITE;
  for (;;) {
    if (hSocket_ == INVALID_SOCKET_HANDLE) break;
    TryToSend();
    if (BufferedByteCount() == 0) break;
    DWORD elapsed = NetSocketTickCount() - start;
    if (limit != INFINITE && elapsed >= limit) break;
    // Wait for the stack to want more (FD_WRITE) instead of spinning; the
    // short cap keeps the time limit honoured.
    DWORD wait = limit == INFINITE ? 100 : std::min<DWORD>(limit - elapsed, 100);
    // Each wait also wakes on any input, and the pump then runs handlers, including FD_WRITE.
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MessagePump();
  }
  // True only when the queue is empty. A socket closed with data still queued returns false.
  return BufferedByteCount() == 0;
}

// ---------------------------------------------------------------------------
// Receiving

int TCustomNetSocket::DoRecv(void* buffer, int len, int flags)
{
  // recvCalls_ counts every call, failed ones included.
  ++recvCalls_;
  int n = Winsock::recv(hSocket_, static_cast<char*>(buffer), len, flags);
  return n;
}

int TCustomNetSocket::DoRecvFrom(void* buffer, int len, int flags, Winsock::TSockAddrIn& from, int& fromLen)
{
  ++recvCalls_;
  int n = Winsock::recvfrom(hSocket_, static_cast<char*>(buffer), len, flags,
                            reinterpret_cast<Winsock::TSockAddr*>(&from), &fromLen);
  return n;
}

int TCustomNetSocket::Receive(void* buffer, int len)
{
  int n = DoRecv(buffer, len, 0);
  // Errors are kept in lastError_; a return of 0 adds nothing to readCount_.
  if (n < 0)
    lastError_ = Winsock::WSAGetLastError();
  else
    readCount_ += n;
  return n;
}

int TCustomNetSocket::ReceiveFrom(void* buffer, int len, Winsock::TSockAddrIn& from, int& fromLen)
{
  int n = DoRecvFrom(buffer, len, 0, from, fromLen);
  if (n < 0)
    lastError_ = Winsock::WSAGetLastError();
  else
    readCount_ += n;
  return n;
}

std::string TCustomNetSocket::ReceiveStr()
{
  int count = GetRcvdCount();
  if (count < 0) return {};
  // The pending count sizes the read. With nothing pending, up to 255 bytes are still tried. An
  // error, 0 bytes or a failed count gives an empty string.
  if (count == 0) count = 255;
  std::string s(count, '\0');
  int n = Receive(s.data(), count);
  if (n <= 0) return {};
  s.resize(n);
  return s;
}

int TCustomNetSocket::GetRcvdCount()
{
  // At design time the handle is not touched and -1 is returned.
  if (HasState(csDesigning)) return -1;
  Winsock::u_long pending = 0;
  if (Winsock::ioctlsocket(hSocket_, Winsock::FIONREAD, &pending) == Winsock::SOCKET_ERROR) {
    SocketError("ioctlSocket");
    return -1;
  }
  return static_cast<int>(pending);
}

// ---------------------------------------------------------------------------
// Closing

void TCustomNetSocket::Close()
{
  // A graceful close: sending is shut down before the handle is closed.
  CloseSocketHandle(true, 0);
}

void TCustomNetSocket::CloseDelayed()
{
  // The close is posted, so it runs later from the message loop rather than inside the current
  // handler.
  PostMessageW(handle_, WM_CLOSE_DELAYED, 0, 0);
}

void TCustomNetSocket::Release()
{
  PostMessageW(handle_, WM_NETSOCKET_RELEASE, 0, 0);
}

void TCustomNetSocket::Abort()
{
  InternalAbort(0);
}

void TCustomNetSocket::CloseSocketHandle(bool shutdown, int error)
{
  if (hSocket_ == INVALID_SOCKET_HANDLE) {
    // Even without a handle, a state other than closed still ends in wsClosed with default values.
    if (state_ != wsClosed) {
      ChangeState(wsClosed);
      AssignDefaultValue();
    }
    return;
  }
  if (state_ == wsClosed) return;
  // how 1 stops sending only; incoming data can still arrive until closesocket.
  if (shutdown) Shutdown(1);

  std::string failure;
  for (;;) {
    // A WSAEWOULDBLOCK from closesocket is retried after pumping messages; any other result ends
    // the loop.
    if (Winsock::closesocket(hSocket_) == 0) break;
    int code = Winsock::WSAGetLastError();
    if (code != WSAEWOULDBLOCK) {
      // The handle is gone either way; the close is finished below and the
      // failure reported after it.
      lastError_ = code;
      // WSANOTINITIALISED is recorded in lastError_ but not raised.
      if (code != WSANOTINITIALISED)
        failure = NetSocketErrorDesc(code) + " (#" + std::to_string(code) + " in Disconnect (closesocket))";
      break;
    }
    MessagePump();
    // A handler run by the pump may have closed it already.
    if (hSocket_ == INVALID_SOCKET_HANDLE || state_ == wsClosed) return;
  }
  hSocket_ = INVALID_SOCKET_HANDLE;
  ++session_;
  // Notifications still queued belong to the closed handle; a later handle
  // of the same number must not receive them.
  MSG msg;
  // Only on the owning thread, since PeekMessageW sees only the calling thread's queue.
  if (handle_ && GetCurrentThreadId() == threadId_)
    while (PeekMessageW(&msg, handle_, WM_ASYNCSELECT, WM_ASYNCSELECT, PM_REMOVE)) {
    }
  ChangeState(wsClosed);
  // SessionClosed is not fired during destruction; a close failure is raised only after the socket
  // is fully closed.
  if (!HasState(csDestroying)) FireSessionClosedOnce(error);
  AssignDefaultValue();
  if (!failure.empty()) RaiseException(failure);
}

void TCustomNetSocket::InternalAbort(int error)
{
  // The pending lookup is cancelled and the queue dropped; there is no shutdown before the close.
  CancelDnsLookup();
  DeleteBufferedData();
  // For a connected TCP socket, linger is set to off before the close, and that setting stays in
  // lingerOnOff_ for later sessions.
  if (state_ == wsConnected && protocol_ == Winsock::IPPROTO_TCP) {
    lingerOnOff_ = wsLingerOff;
    SetLingerOption();
  }
  CloseSocketHandle(false, error);
}

void TCustomNetSocket::Shutdown(int how)
{
  if (CheckLogOptions(loWsockInfo))
    DebugLog(loWsockInfo, " TCustomNetSocket.Shutdown " + std::to_string(hSocket_) + " " + std::to_string(how));
  if (hSocket_ != INVALID_SOCKET_HANDLE) Winsock::shutdown(hSocket_, how);
}

void TCustomNetSocket::WaitForClose()
{
  while (hSocket_ != INVALID_SOCKET_HANDLE && state_ != wsClosed) {
    MessagePump();
    if (hSocket_ == INVALID_SOCKET_HANDLE) break;
    Winsock::u_long pending = 0;
    if (Winsock::ioctlsocket(hSocket_, Winsock::FIONREAD, &pending) == Winsock::SOCKET_ERROR) break;
    // Data still pending is handed to the data handlers, so it can be read before the close.
    if (pending > 0) TriggerDataAvailable(0);
    if (hSocket_ == INVALID_SOCKET_HANDLE) break;
    char dummy;
    // A zero-length read acts as a probe: any error other than WSAEWOULDBLOCK ends the wait.
    if (DoRecv(&dummy, 0, 0) < 0) {
      int code = Winsock::WSAGetLastError();
      if (code != WSAEWOULDBLOCK) {
        lastError_ = code;
        break;
      }
    }
    MessagePump();
    // Sleep until something arrives rather than spin.
    if (hSocket_ != INVALID_SOCKET_HANDLE && state_ != wsClosed)
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

// ---------------------------------------------------------------------------
// Pause, Dup, options

void TCustomNetSocket::Pause()
{
  paused_ = true;
  // WSAAsyncSelect with mask 0 stops all notifications; data stays in the system until Resume.
  if (hSocket_ != INVALID_SOCKET_HANDLE && handle_) Winsock::WSAAsyncSelect(hSocket_, handle_, 0, 0);
}

void TCustomNetSocket::Resume()
{
  paused_ = false;
  if (hSocket_ == INVALID_SOCKET_HANDLE || !handle_) return;
  // Resume registers the saved mask again, then posts the events deferred while paused.
  Winsock::WSAAsyncSelect(hSocket_, handle_, WM_ASYNCSELECT, selectMask_);
  PostDeferredEvents();
}

void TCustomNetSocket::Dup(TSocket newHSocket)
{
  // 0 and the invalid handle are both refused with WSAEINVAL.
  if (newHSocket == 0 || newHSocket == INVALID_SOCKET_HANDLE) {
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("Dup");
    return;
  }
  if (state_ != wsClosed) {
    // The old handle is dropped and the session moves on even if its close fails; on failure the
    // state is left unchanged.
    int rc = hSocket_ != INVALID_SOCKET_HANDLE ? Winsock::closesocket(hSocket_) : 0;
    hSocket_ = INVALID_SOCKET_HANDLE;
    ++session_;
    if (rc == Winsock::SOCKET_ERROR) {
      SocketError("Dup (closesocket)");
      return;
    }
    ChangeState(wsClosed);
  }
  hSocket_ = newHSocket;
  ++session_;
  closeInvoked_ = false;
  int optLen = sizeof sndBufSize_;
  if (Winsock::getsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_SNDBUF, reinterpret_cast<char*>(&sndBufSize_),
                          &optLen) == Winsock::SOCKET_ERROR) {
    SocketError("getsockopt(SO_SNDBUF)");
    return;
  }
  optLen = sizeof rcvBufSize_;
  if (Winsock::getsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_RCVBUF, reinterpret_cast<char*>(&rcvBufSize_),
                          &optLen) == Winsock::SOCKET_ERROR) {
    SocketError("getsockopt(SO_RCVBUF)");
    return;
  }
  SetLingerOption();
  // An adopted handle is taken to be connected already, so only read, write and close notices are
  // asked for.
  selectMask_ = Winsock::FD_READ | Winsock::FD_WRITE | Winsock::FD_CLOSE;
  if (Winsock::WSAAsyncSelect(hSocket_, handle_, WM_ASYNCSELECT, selectMask_) != 0) {
    SocketError("WSAAsyncSelect");
    return;
  }
  DupConnected();
}

void TCustomNetSocket::DupConnected()
{
  ChangeState(wsConnected);
}

void TCustomNetSocket::SetLingerOption()
{
  // NoSet leaves the system's linger behaviour alone.
  if (lingerOnOff_ == wsLingerNoSet) return;
  if (hSocket_ == INVALID_SOCKET_HANDLE) {
    RaiseException("Cannot set linger option at this time");
    return;
  }
  // Both fields are narrowed to 16 bits, as the structure holds them.
  Winsock::TLinger linger{static_cast<uint16_t>(lingerOnOff_ == wsLingerOn ? 1 : 0),
                          static_cast<uint16_t>(lingerTimeout_)};
  if (Winsock::setsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_LINGER, reinterpret_cast<const char*>(&linger),
                          sizeof linger) == Winsock::SOCKET_ERROR)
    SocketError("setsockopt(SO_LINGER)");
}

void TCustomNetSocket::SetKeepAliveOption()
{
  if (keepAliveOnOff_ == wsKeepAliveOff) return;
  // The system mode turns keep-alive on with system timing. Any other mode sets keepAliveTime_ and
  // keepAliveInterval_ through SIO_KEEPALIVE_VALS.
  if (keepAliveOnOff_ == wsKeepAliveOnSystem) {
    int on = 1;
    if (Winsock::setsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                            sizeof on) == Winsock::SOCKET_ERROR)
      SocketError("setsockopt(SO_KEEPALIVE)");
    return;
  }
  Winsock::TTcpKeepAlive values{1, static_cast<ULONG>(keepAliveTime_), static_cast<ULONG>(keepAliveInterval_)};
  DWORD returned = 0;
  if (NetSocket_WSAIoctl(hSocket_, Winsock::SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                         nullptr) == Winsock::SOCKET_ERROR)
    SocketError("NetSocket_WSAIoctl(SIO_KEEPALIVE_VALS)");
}
