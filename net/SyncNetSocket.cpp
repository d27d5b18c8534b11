// TCustomSyncNetSocket's wait, and TNetSocket's published properties.
#include "net/SyncNetSocket.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Threads.h"

// The constructor adds no state of its own; the wait's only settings are Timeout, which starts at
// 0 (no limit), and what the base classes hold.
TCustomSyncNetSocket::TCustomSyncNetSocket(TComponent* owner) : TCustomLineNetSocket(owner) {}

int TCustomSyncNetSocket::Synchronize(const TNetSocketSyncNextProc& proc, bool& doneFlag)
{
  // The flag is cleared before proc runs, so a proc that finishes its work at once and sets the
  // flag inside the call is still seen: the wait then returns 0 on its first check. Clearing it
  // after proc would lose that and wait for the full time limit.
  doneFlag = false;
  if (proc) proc();
  return WaitUntilReady(doneFlag);
}

int TCustomSyncNetSocket::WaitUntilReady(bool& doneFlag)
{
  // Elapsed time by unsigned subtraction stays right across the wrap of
  // the tick count (every 49.7 days).
  const DWORD start = NetSocketTickCount();
  // A Timeout of zero or below means no limit. INFINITE marks that case, and the wait never
  // compares elapsed time against it.
  const DWORD limit = timeout_ > 0 ? static_cast<DWORD>(timeout_) : INFINITE;
  while (!doneFlag) {
    const DWORD elapsed = NetSocketTickCount() - start;
    // Unsigned subtraction gives the right elapsed time across a wrap. For example, with start
    // 4294967000 and now 200, elapsed comes out as 496.
    if (limit != INFINITE && elapsed >= limit) return NETSOCKET_WAIT_FAILED;
    // Both flags are checked on every pass. A pass sleeps at most 100 ms, so a termination is
    // noticed within about that time.
    if (Application->Terminated() || terminated_) return NETSOCKET_WAIT_FAILED;
    // Sleep until a message (or, on the main thread, a synchronised call)
    // comes; the cap keeps the time limit and outside flags noticed.
    const DWORD wait = limit == INFINITE ? 100 : std::min<DWORD>(limit - elapsed, 100);
    HANDLE sync = SyncEvent();
    // Only the main thread of a socket that is not MultiThreaded also wakes on the sync event. Any
    // other thread passes a count of 0 and no handles, so it wakes only on messages or the
    // timeout.
    const bool withSync = !multiThreaded_ && IsMainThread();
    // The result is ignored: a message, the event and the timeout all lead to the same re-check at
    // the top of the loop. MWMO_INPUTAVAILABLE makes the call return at once when input is already
    // queued, even if it was seen before.
    MsgWaitForMultipleObjectsEx(withSync ? 1 : 0, withSync ? &sync : nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The handlers run here, and one of them is what sets doneFlag.
    MessagePump();
  }
  return 0;
}

// ---------------------------------------------------------------------------

TNetSocket::TNetSocket(TComponent* owner) : TCustomSyncNetSocket(owner) {}

void TNetSocket::Publish(TPublisher<TNetSocket>& p)
{
  using S = TNetSocket;
  // Each property is registered under its published name with a getter and setter. Events, from
  // OnDataAvailable on, are registered with the member alone.
  p.Property(L"Addr", &S::Addr, &S::SetAddr);
  p.Property(L"Port", &S::Port, &S::SetPort);
  p.Property(L"Proto", &S::Proto, &S::SetProto);
  p.Property(L"LocalAddr", &S::LocalAddr, &S::SetLocalAddr);
  p.Property(L"LocalPort", &S::LocalPort, &S::SetLocalPort);
  p.Property(L"MultiThreaded", &S::MultiThreaded, &S::SetMultiThreaded);
  p.Property(L"MultiCast", &S::MultiCast, &S::SetMultiCast);
  p.Property(L"MultiCastAddrStr", &S::MultiCastAddrStr, &S::SetMultiCastAddrStr);
  p.Property(L"MultiCastIpTTL", &S::MultiCastIpTTL, &S::SetMultiCastIpTTL);
  p.Property(L"ReuseAddr", &S::ReuseAddr, &S::SetReuseAddr);
  p.Property(L"FlushTimeout", &S::FlushTimeout, &S::SetFlushTimeout);
  p.Property(L"ListenBacklog", &S::ListenBacklog, &S::SetListenBacklog);
  p.Property(L"LingerTimeout", &S::LingerTimeout, &S::SetLingerTimeout);
  p.Property(L"KeepAliveTime", &S::KeepAliveTime, &S::SetKeepAliveTime);
  p.Property(L"KeepAliveInterval", &S::KeepAliveInterval, &S::SetKeepAliveInterval);
  p.Property(L"BufSize", &S::BufSize, &S::SetBufSize);
  p.Property(L"NetLogger", &S::NetLogger, &S::SetNetLogger);
  p.Property(L"SocksServer", &S::SocksServer, &S::SetSocksServer);
  p.Property(L"SocksLevel", &S::SocksLevel, &S::SetSocksLevel);
  p.Property(L"SocksPort", &S::SocksPort, &S::SetSocksPort);
  p.Property(L"SocksUsercode", &S::SocksUsercode, &S::SetSocksUsercode);
  p.Property(L"SocksPassword", &S::SocksPassword, &S::SetSocksPassword);
  p.Property(L"SocksAuthentication", &S::SocksAuthentication, &S::SetSocksAuthentication);
  p.Property(L"LineMode", &S::LineMode, &S::SetLineMode);
  p.Property(L"LineLimit", &S::LineLimit, &S::SetLineLimit);
  p.Property(L"LineEnd", &S::LineEnd, &S::SetLineEnd);
  p.Property(L"LineEcho", &S::LineEcho, &S::SetLineEcho);
  p.Property(L"LineEdit", &S::LineEdit, &S::SetLineEdit);
  p.Property(L"OnDataAvailable", &S::OnDataAvailable);
  p.Property(L"OnDataSent", &S::OnDataSent);
  p.Property(L"OnSendData", &S::OnSendData);
  p.Property(L"OnSessionClosed", &S::OnSessionClosed);
  p.Property(L"OnSessionAvailable", &S::OnSessionAvailable);
  p.Property(L"OnSessionConnected", &S::OnSessionConnected);
  p.Property(L"OnChangeState", &S::OnChangeState);
  p.Property(L"OnDnsLookupDone", &S::OnDnsLookupDone);
  p.Property(L"OnError", &S::OnError);
  p.Property(L"OnBgException", &S::OnBgException);
  p.Property(L"OnSocksConnected", &S::OnSocksConnected);
  p.Property(L"OnSocksError", &S::OnSocksError);
  p.Property(L"OnSocksAuthState", &S::OnSocksAuthState);
  p.Property(L"OnLineLimitExceeded", &S::OnLineLimitExceeded);
}
