// TCustomNetSocket: an asynchronous, message-driven TCP/UDP socket. Each
// socket owns a hidden message-only window in the thread that created it;
// Windows Sockets reports network events to that window and the window
// procedure turns them into virtual calls and events. Nothing blocks:
// sending appends to a chunked send queue that drains on write readiness,
// receiving is driven by read readiness.
//
// A socket belongs to the thread that made it (or attached it): its events
// fire there, from that thread's message loop (the application's, or
// MessagePump when MultiThreaded).
//
// Layers built on this class (SOCKS, line mode, the synchronous socket)
// override the virtual steps below; the protected fields are theirs to use.
#pragma once

#include <algorithm>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "net/NetLogger.h"
#include "net/NetSocketAddress.h"
#include "net/NetSocketErrors.h"
#include "net/SockBuf.h"
#include "net/WinsockBinding.h"
#include "platform/Events.h"
#include "platform/Messages.h"
#include "platform/Objects.h"
#include "platform/Strings.h"

using TSocket = Winsock::TSocket;
constexpr TSocket INVALID_SOCKET_HANDLE = Winsock::INVALID_SOCKET;

// Messages of the hidden window.
constexpr UINT WM_ASYNCSELECT = WM_USER + 1;              // WSAAsyncSelect event
constexpr UINT WM_ASYNCGETHOSTBYNAME = WM_USER + 2;       // name lookup done
constexpr UINT WM_ASYNCGETHOSTBYADDR = WM_USER + 3;       // reverse lookup done
constexpr UINT WM_CLOSE_DELAYED = WM_USER + 4;            // CloseDelayed
constexpr UINT WM_NETSOCKET_RELEASE = WM_USER + 5;        // Release
constexpr UINT WM_TRIGGER_EXCEPTION = WM_USER + 6;        // raises a test exception
constexpr UINT WM_TRIGGER_DATA_AVAILABLE = WM_USER + 20;  // line mode re-delivery

enum TSocketState {
  wsInvalidState,
  wsOpened,
  wsBound,
  wsConnecting,
  wsSocksConnected,
  wsConnected,
  wsAccepting,
  wsListening,
  wsClosed
};

enum TNetSocketOption : uint32_t {
  wsoNoReceiveLoop = 1 << 0,
  wsoTcpNoDelay = 1 << 1,
  wsoSIO_RCVALL = 1 << 2,
};
// A set of TNetSocketOption bits.
using TNetSocketOptions = uint32_t;

// The receive buffer a stream socket asks of the system before it connects,
// unless told otherwise (SetReceiveBufferRequest). Each receive costs a round
// through the system under Wine, and with the default buffer a fast peer's
// data arrives in many small receives; with this one a receive takes a
// whole body block. Bytes of kernel memory a connection may hold (the system
// may cap it lower), and bytes a peer may send ahead of a reader that paces
// itself.
constexpr int kStreamReceiveBufferSize = 4 * 1024 * 1024;

enum TSocketSendFlags { wsSendNormal, wsSendUrgent };
enum TSocketLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };
enum TSocketKeepAliveOnOff { wsKeepAliveOff, wsKeepAliveOnCustom, wsKeepAliveOnSystem };

// Events; Sender first. Error is 0 or a Windows Sockets error code.
using TDataAvailable = Closure<void(TObject* sender, int error)>;
using TDataSent = Closure<void(TObject* sender, int error)>;
using TSendData = Closure<void(TObject* sender, int bytesSent)>;
using TSessionClosed = Closure<void(TObject* sender, int error)>;
using TSessionAvailable = Closure<void(TObject* sender, int error)>;
using TSessionConnected = Closure<void(TObject* sender, int error)>;
using TDnsLookupDone = Closure<void(TObject* sender, int error)>;
using TChangeState = Closure<void(TObject* sender, TSocketState oldState, TSocketState newState)>;
using TBgExceptionEvent = Closure<void(TObject* sender, const std::exception& e, bool& canClose)>;

// Where Flush reads the time (milliseconds); tests may replace it.
using TNetTickSource = DWORD (*)();
DWORD NetSocketTickCount();
void SetNetSocketTickSource(TNetTickSource source);

class TCustomNetSocket : public TComponent {
  KESTR_CLASS(TCustomNetSocket, TComponent)
public:
  explicit TCustomNetSocket(TComponent* owner);
  ~TCustomNetSocket() override;
  void BeforeDestruction() override;

  // --- Connection (see each for its failures, all reported through
  // RaiseException: OnError when assigned, else ESocketException)
  virtual void Connect();
  virtual bool Bind();
  virtual void Listen();
  // The handle of an incoming connection, for another socket's Dup.
  virtual TSocket Accept();
  // Adopts a connected handle (from Accept) and becomes wsConnected.
  virtual void Dup(TSocket newHSocket);
  virtual void Close();
  // Close and Free from the message loop (safe inside this socket's events).
  virtual void CloseDelayed();
  virtual void Release();
  // Drops queued data and closes at once.
  virtual void Abort();
  virtual void Shutdown(int how);
  // Sends queued data until the queue is empty, waiting for write readiness
  // at most FlushTimeout seconds (no limit when not positive). True when
  // everything went out.
  virtual bool Flush();
  virtual void WaitForClose();
  // Stops / restarts network notifications (events that arrive meanwhile are
  // handed on at Resume).
  virtual void Pause();
  virtual void Resume();

  // --- Sending
  // Queues data and sends what the stack takes now; the rest goes on write
  // readiness. Only when connected, else the socket error "Send" and -1.
  // OnDataSent fires from the message loop once the queue is empty, never
  // from inside Send.
  virtual int Send(const void* data, int len);
  virtual int SendStr(const std::string& str);
  virtual int SendTo(const Winsock::TSockAddrIn& dest, int destLen, const void* data, int len);
  virtual void PutDataInSendBuffer(const void* data, int len);

  // --- Receiving
  virtual int Receive(void* buffer, int len);
  virtual std::string ReceiveStr();
  virtual int ReceiveFrom(void* buffer, int len, Winsock::TSockAddrIn& from, int& fromLen);
  // Bytes waiting to be read; -1 on failure.
  virtual int GetRcvdCount();

  // --- Name lookups: the result comes through OnDnsLookupDone.
  virtual void DnsLookup(const std::string& hostName);
  virtual void ReverseDnsLookup(const std::string& hostAddr);
  virtual void ReverseDnsLookupSync(const std::string& hostAddr);
  virtual void CancelDnsLookup();

  // --- Names of the two ends
  virtual std::string GetPeerAddr();
  virtual std::string GetPeerPort();
  virtual int GetPeerName(Winsock::TSockAddrIn& name, int nameLen);
  virtual std::string GetXPort();
  virtual std::string GetXAddr();
  virtual int GetSockName(Winsock::TSockAddrIn& name, int& nameLen);

  // --- Threads and messages
  // Handles the calling thread's messages once (Application.ProcessMessages
  // unless MultiThreaded).
  virtual void MessagePump();
  virtual void AttachToThread();
  virtual void DetachFromThread();

  // --- Properties
  TSocket HSocket() const { return hSocket_; }
  void SetHSocket(TSocket value) { Dup(value); }
  HWND Handle() const { return handle_; }
  DWORD ThreadID() const { return threadId_; }
  int LastError() const { return lastError_; }
  TSocketState State() const { return state_; }
  const std::string& DnsResult() const { return dnsResult_; }
  TStringList& DnsResultList() { return dnsResultList_; }

  const std::string& Addr() const { return addrStr_; }
  void SetAddr(const std::string& value);
  const std::string& Port() const { return portStr_; }
  void SetPort(const std::string& value) { SetRemotePort(value); }
  const std::string& Proto() const { return protoStr_; }
  virtual void SetProto(const std::string& value);
  const std::string& LocalAddr() const { return localAddrStr_; }
  void SetLocalAddr(const std::string& value);
  const std::string& LocalPort() const { return localPortStr_; }
  void SetLocalPort(const std::string& value);
  uint16_t LocalPortNum() const { return localPortNum_; }
  int SocketType() const { return type_; }
  int Protocol() const { return protocol_; }

  int BufSize() const { return bufSize_; }
  void SetBufSize(int value) { bufSize_ = value; }
  int64_t BufferedByteCount() const;
  bool AllSent() const { return allSent_; }
  int64_t ReadCount() const { return readCount_; }
  bool Paused() const { return paused_; }
  // The event bit being handled (0 outside the select dispatch).
  int SelectEvent() const { return selectEvent_; }
  int SocketSndBufSize() const { return sndBufSize_; }
  int SocketRcvBufSize() const { return rcvBufSize_; }
  // The receive buffer asked of the system at the next connect of a stream
  // socket; 0 leaves the system's own, which grows only as fast as the
  // reader takes.
  void SetReceiveBufferRequest(int bytes) { receiveBufferRequest_ = std::clamp(bytes, 0, kStreamReceiveBufferSize); }

  bool MultiThreaded() const { return multiThreaded_; }
  void SetMultiThreaded(bool value) { multiThreaded_ = value; }
  TNetSocketOptions ComponentOptions() const { return componentOptions_; }
  void SetComponentOptions(TNetSocketOptions value) { componentOptions_ = value; }
  int FlushTimeout() const { return flushTimeout_; }
  void SetFlushTimeout(int seconds) { flushTimeout_ = seconds; }
  int ListenBacklog() const { return listenBacklog_; }
  void SetListenBacklog(int value) { listenBacklog_ = value; }
  bool MultiCast() const { return multiCast_; }
  void SetMultiCast(bool value) { multiCast_ = value; }
  const std::string& MultiCastAddrStr() const { return multiCastAddrStr_; }
  void SetMultiCastAddrStr(const std::string& value) { multiCastAddrStr_ = value; }
  int MultiCastIpTTL() const { return multiCastIpTTL_; }
  void SetMultiCastIpTTL(int value) { multiCastIpTTL_ = value; }
  bool ReuseAddr() const { return reuseAddr_; }
  void SetReuseAddr(bool value) { reuseAddr_ = value; }
  TSocketLingerOnOff LingerOnOff() const { return lingerOnOff_; }
  void SetLingerOnOff(TSocketLingerOnOff value) { lingerOnOff_ = value; }
  int LingerTimeout() const { return lingerTimeout_; }
  void SetLingerTimeout(int seconds) { lingerTimeout_ = seconds; }
  TSocketKeepAliveOnOff KeepAliveOnOff() const { return keepAliveOnOff_; }
  void SetKeepAliveOnOff(TSocketKeepAliveOnOff value) { keepAliveOnOff_ = value; }
  int KeepAliveTime() const { return keepAliveTime_; }
  void SetKeepAliveTime(int ms) { keepAliveTime_ = ms; }
  int KeepAliveInterval() const { return keepAliveInterval_; }
  void SetKeepAliveInterval(int ms) { keepAliveInterval_ = ms; }
  TSocketSendFlags SendFlags();
  void SetSendFlags(TSocketSendFlags value);
  uint8_t ReqVerLow() const { return WinsockReqVerLow(); }
  void SetReqVerLow(uint8_t value);
  uint8_t ReqVerHigh() const { return WinsockReqVerHigh(); }
  void SetReqVerHigh(uint8_t value);
  TNetLogger* NetLogger() const { return netLogger_; }
  virtual void SetNetLogger(TNetLogger* logger);
  // Set when MessagePump (MultiThreaded) takes WM_QUIT off the queue.
  bool Terminated() const { return terminated_; }
  void SetTerminated(bool value) { terminated_ = value; }

  // --- Logging
  virtual bool CheckLogOptions(TLogOption option);
  virtual void DebugLog(TLogOption option, const std::string& msg);

  // --- Events
  TDataAvailable OnDataAvailable;
  TDataSent OnDataSent;
  TSendData OnSendData;
  TSessionClosed OnSessionClosed;
  TSessionAvailable OnSessionAvailable;
  TSessionConnected OnSessionConnected;
  TChangeState OnChangeState;
  TDnsLookupDone OnDnsLookupDone;
  TNotifyEvent OnError;
  TBgExceptionEvent OnBgException;

protected:
  void Notification(TComponent* component, TOperation operation) override;

  // Hidden window and dispatch. What WndProc (or an override) raises goes
  // to HandleBackGroundException; it never leaves the window procedure.
  virtual void WndProc(TMessage& msg);
  virtual void CreateHiddenWindow();
  virtual void DestroyHiddenWindow();
  virtual void HandleBackGroundException(const std::exception& e);

  // Sending and closing
  virtual void TryToSend();
  virtual int RealSend(const char* data, int len);
  virtual void AssignDefaultValue();
  virtual void CloseSocketHandle(bool shutdown, int error);
  virtual void InternalAbort(int error);
  virtual void SetRemotePort(const std::string& value);
  void DeleteBufferedData();

  // Errors: RaiseException fires OnError when assigned, else raises
  // ESocketException. SocketError reports the library's last error for an
  // operation ("<text> (#<code> in <op>)").
  virtual void RaiseException(const std::string& msg);
  template <typename... Args>
  void RaiseExceptionFmt(const char* format, Args... args)
  {
    RaiseException(Format(format, args...));
  }
  void SocketError(const std::string& op);
  // A handle made but not yet opened or bound is not released by Close (the
  // state is still closed): gives it back, then reports the error of op.
  void FailBeforeOpened(const char* op);

  // Triggers: each fires its event when assigned.
  // Returns whether a data handler is assigned.
  virtual bool TriggerDataAvailable(int error);
  virtual void TriggerSessionAvailable(int error);
  virtual void TriggerSessionConnectedSpecial(int error);
  virtual void TriggerSessionConnected(int error);
  virtual void TriggerSessionClosed(int error);
  virtual void TriggerDataSent(int error);
  virtual void TriggerSendData(int bytesSent);
  virtual void TriggerChangeState(TSocketState oldState, TSocketState newState);
  virtual void TriggerDnsLookupDone(int error);
  virtual void TriggerError();

  // Receiving and the network events
  virtual int DoRecv(void* buffer, int len, int flags);
  virtual int DoRecvFrom(void* buffer, int len, int flags, Winsock::TSockAddrIn& from, int& fromLen);
  virtual void Do_FD_CONNECT(TMessage& msg);
  virtual void Do_FD_READ(TMessage& msg);
  virtual void Do_FD_WRITE(TMessage& msg);
  virtual void Do_FD_ACCEPT(TMessage& msg);
  virtual void Do_FD_CLOSE(TMessage& msg);
  virtual void DupConnected();
  // Offers pending data to the data handler until none is left (once with
  // wsoNoReceiveLoop).
  void ASyncReceive(int error, TNetSocketOptions options);

  // The one setter of State: fires OnChangeState when it changes.
  void ChangeState(TSocketState newState);
  // Fires OnSessionClosed unless it already fired for this session.
  void FireSessionClosedOnce(int error);
  // Socket options applied by Connect, Dup and InternalAbort.
  void SetLingerOption();
  void SetKeepAliveOption();

  // Message handlers
  void WMASyncSelect(TMessage& msg);
  void WMAsyncGetHostByName(TMessage& msg);
  void WMAsyncGetHostByAddr(TMessage& msg);

  TSocket hSocket_ = INVALID_SOCKET_HANDLE;
  HWND handle_ = nullptr;
  DWORD threadId_ = 0;
  int lastError_ = 0;
  std::string dnsResult_;
  TStringList dnsResultList_;
  TBufferList bufList_;
  int bufSize_ = 1460;
  int64_t bufferedByteCount_ = 0;
  bool allSent_ = true;
  int64_t readCount_ = 0;
  bool paused_ = false;
  bool closeInvoked_ = false;
  TSocketState state_ = wsClosed;
  int selectEvent_ = 0;
  long selectMask_ = 0;
  int sndBufSize_ = 0;
  int rcvBufSize_ = 0;
  int receiveBufferRequest_ = kStreamReceiveBufferSize;
  bool multiThreaded_ = false;
  TNetSocketOptions componentOptions_ = 0;
  int flushTimeout_ = 60;
  int listenBacklog_ = 5;
  bool multiCast_ = false;
  std::string multiCastAddrStr_;
  int multiCastIpTTL_ = 1;
  bool reuseAddr_ = false;
  TSocketLingerOnOff lingerOnOff_ = wsLingerOn;
  int lingerTimeout_ = 0;
  TSocketKeepAliveOnOff keepAliveOnOff_ = wsKeepAliveOnSystem;
  int keepAliveTime_ = 30000;
  int keepAliveInterval_ = 1000;
  int sendFlags_ = 0;
  TNetLogger* netLogger_ = nullptr;
  bool terminated_ = false;

  // Addressing: each text with its assigned and resolved flags.
  std::string addrStr_;
  bool addrAssigned_ = false;
  bool addrResolved_ = false;
  std::string portStr_;
  bool portAssigned_ = false;
  bool portResolved_ = false;
  std::string protoStr_ = "tcp";
  bool protoAssigned_ = true;
  bool protoResolved_ = false;
  std::string localAddrStr_ = "0.0.0.0";
  std::string localPortStr_ = "0";
  bool localPortResolved_ = false;
  uint16_t localPortNum_ = 0;
  // The remote address (network order), filled by the resolvers and Accept.
  Winsock::TSockAddrIn sin_ = {};
  int protocol_ = Winsock::IPPROTO_TCP;
  int type_ = Winsock::SOCK_STREAM;
  TSocket acceptedSocket_ = INVALID_SOCKET_HANDLE;

  // Name lookups
  HANDLE dnsLookupHandle_ = nullptr;
  std::unique_ptr<char[]> dnsLookupBuffer_;
  bool earlyReply_ = false;
  TMessage earlyReplyMsg_;

  // Counts each handle this object has held: a step that ran user code can
  // tell whether the session it started with is still the current one.
  uint32_t session_ = 0;
  // Bumped whenever queued chunks are dropped.
  uint32_t queueGeneration_ = 0;
  // recv calls made, to see whether a data handler read anything.
  uint32_t recvCalls_ = 0;
  bool inTryToSend_ = false;
  // Network events that came while paused or detached, handed on later.
  long deferredEvents_ = 0;
  int deferredCloseError_ = 0;

private:
  static LRESULT CALLBACK SocketWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // WndProc with its failures handed to HandleBackGroundException.
  void HandleWindowMessage(TMessage& msg);
  void DestroyingSteps();
  void AbandonDnsLookupBuffer();
  // The steps both lookups share: drop the pending request, start a new one
  // in a fresh buffer, take in its reply (possibly before its handle is known).
  void ReplacePendingLookup();
  char* NewLookupBuffer();
  void AdoptLookupRequest(HANDLE request, const std::string& failure);
  void FinishLookup(TMessage& msg, void (*collect)(const Winsock::THostEnt*, TStringList&));
  bool CheckReverseLookupAddr(const std::string& hostAddr);
  void CollectQueuedSelectEvents();
  void PostDeferredEvents();
  bool destroyStepsDone_ = false;
};
