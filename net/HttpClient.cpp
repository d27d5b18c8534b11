// THttpClient: construction, properties, the request cycle (start, name
// lookup, connection, close, ready), relocation, Abort and the synchronous
// wait.
#include "net/HttpClient.h"

#include <algorithm>

#include "net/NetUrl.h"
#include "platform/Application.h"
#include "platform/Guard.h"
#include "platform/Threads.h"
#include "platform/UtilWindow.h"

THttpTimeLimits HttpDefaultTimeLimits;

namespace {

// The id of the time-limit timer on the client's window.
constexpr UINT_PTR kWatchTimer = 1;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

THttpClient::THttpClient(TComponent* owner) : TComponent(owner)
{
  // Abort compares against this thread to decide between acting at once and posting a message.
  ownerThread_ = GetCurrentThreadId();
  // A hidden window whose WndProc receives the login, ready, request-done and abort messages
  // posted by this client, and the time-limit timer.
  handle_ = AllocateHWnd(TWndMethod(this, &THttpClient::WndProc));
  // The handler gets the address of the responseStream_ member and a callback that passes each
  // decoded piece on through TriggerDocData.
  contentCodingHnd_ = std::make_unique<THttpCodingHandler>(
      &responseStream_, [this](const char* data, int len) { TriggerDocData(data, len); });
  CreateSocket();
}

void THttpClient::BeforeDestruction()
{
  TComponent::BeforeDestruction();
  // Every socket event is cleared before teardown, so a late event never reaches a client that is
  // being destroyed.
  if (ctrlSocket_) {
    // No event of a dying client.
    ctrlSocket_->OnSessionClosed = nullptr;
    ctrlSocket_->OnDataAvailable = nullptr;
    ctrlSocket_->OnSessionConnected = nullptr;
    ctrlSocket_->OnDataSent = nullptr;
    ctrlSocket_->OnDnsLookupDone = nullptr;
    ctrlSocket_->OnSocksError = nullptr;
    ctrlSocket_->OnSocksConnected = nullptr;
    ctrlSocket_->OnSocksAuthState = nullptr;
    ctrlSocket_->OnError = nullptr;
    ctrlSocket_->OnBgException = nullptr;
  }
}

THttpClient::~THttpClient()
{
  // Runs before the socket is deleted, so the socket's events are already unhooked when it goes.
  BeforeDestruction();
  delete bandwidthTimer_;
  bandwidthTimer_ = nullptr;
  delete ctrlSocket_;
  ctrlSocket_ = nullptr;
  DeallocateHWnd(handle_);
  handle_ = nullptr;
}

void THttpClient::CreateSocket()
{
  // The socket has no owner component; the destructor deletes it.
  ctrlSocket_ = new TNetSocket(nullptr);
  // One read per notification: the system posts another while bytes
  // remain. Reading on in a loop would leave one notification queued per
  // read, each handled empty after the body and ahead of the request's end.
  ctrlSocket_->SetComponentOptions(ctrlSocket_->ComponentOptions() | wsoNoReceiveLoop);
  // These are the default handlers. OnSessionClosed is later switched to FollowLocation, or
  // cleared while a connection is aborted, and put back afterwards.
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
  ctrlSocket_->OnDataAvailable = TDataAvailable(this, &THttpClient::SocketDataAvailable);
  ctrlSocket_->OnSessionConnected = TSessionConnected(this, &THttpClient::SocketSessionConnected);
  ctrlSocket_->OnDataSent = TDataSent(this, &THttpClient::SendBodyBlock);
  ctrlSocket_->OnDnsLookupDone = TDnsLookupDone(this, &THttpClient::SocketDnsLookupDone);
  ctrlSocket_->OnSocksError = TSocksError(this, &THttpClient::SocketSocksError);
  ctrlSocket_->OnSocksConnected = TSocksConnected(this, &THttpClient::SocketSocksConnected);
  ctrlSocket_->OnSocksAuthState = TSocksAuthStateEvent(this, &THttpClient::SocketSocksAuthState);
  ctrlSocket_->OnError = TNotifyEvent(this, &THttpClient::SocketError);
  ctrlSocket_->OnBgException = TBgExceptionEvent(this, &THttpClient::SocketBgException);
}

void THttpClient::Publish(TPublisher<THttpClient>& p)
{
  using C = THttpClient;
  // Properties registered with nullptr as the setter, such as AcceptRanges and
  // LocationChangeCurCount, are read-only.
  p.Property(L"URL", &C::URL, &C::SetURL);
  p.Property(L"LocalAddr", &C::LocalAddr, &C::SetLocalAddr);
  p.Property(L"Proxy", &C::Proxy, &C::SetProxy);
  p.Property(L"ProxyPort", &C::ProxyPort, &C::SetProxyPort);
  p.Property(L"Sender", &C::Sender, &C::SetSender);
  p.Property(L"Agent", &C::Agent, &C::SetAgent);
  p.Property(L"Accept", &C::Accept, &C::SetAccept);
  p.Property(L"AcceptLanguage", &C::AcceptLanguage, &C::SetAcceptLanguage);
  p.Property(L"Reference", &C::Reference, &C::SetReference);
  p.Property(L"Connection", &C::Connection, &C::SetConnection);
  p.Property(L"ProxyConnection", &C::ProxyConnection, &C::SetProxyConnection);
  p.Property(L"Username", &C::Username, &C::SetUsername);
  p.Property(L"Password", &C::Password, &C::SetPassword);
  p.Property(L"ProxyUsername", &C::ProxyUsername, &C::SetProxyUsername);
  p.Property(L"ProxyPassword", &C::ProxyPassword, &C::SetProxyPassword);
  p.Property(L"NoCache", &C::NoCache, &C::SetNoCache);
  p.Property(L"Cookie", &C::Cookie, &C::SetCookie);
  p.Property(L"ContentTypePost", &C::ContentTypePost, &C::SetContentTypePost);
  p.Property(L"ContentRangeBegin", &C::ContentRangeBegin, &C::SetContentRangeBegin);
  p.Property(L"ContentRangeEnd", &C::ContentRangeEnd, &C::SetContentRangeEnd);
  p.Property(L"AcceptRanges", &C::AcceptRanges, nullptr);
  p.Property(L"MultiThreaded", &C::MultiThreaded, &C::SetMultiThreaded);
  p.Property(L"RequestVer", &C::RequestVer, &C::SetRequestVer);
  p.Property(L"FollowRelocation", &C::FollowRelocation, &C::SetFollowRelocation);
  p.Property(L"LocationChangeMaxCount", &C::LocationChangeMaxCount, &C::SetLocationChangeMaxCount);
  p.Property(L"LocationChangeCurCount", &C::LocationChangeCurCount, nullptr);
  p.Property(L"BandwidthLimit", &C::BandwidthLimit, &C::SetBandwidthLimit);
  p.Property(L"BandwidthSampling", &C::BandwidthSampling, &C::SetBandwidthSampling);
  p.Property(L"Options", &C::Options, &C::SetOptions);
  p.Property(L"ConnectTimeLimit", &C::ConnectTimeLimit, &C::SetConnectTimeLimit);
  p.Property(L"HeadTimeLimit", &C::HeadTimeLimit, &C::SetHeadTimeLimit);
  p.Property(L"SilenceTimeLimit", &C::SilenceTimeLimit, &C::SetSilenceTimeLimit);
  p.Property(L"NetLogger", &C::NetLogger, &C::SetNetLogger);
  p.Property(L"SocksServer", &C::SocksServer, &C::SetSocksServer);
  p.Property(L"SocksLevel", &C::SocksLevel, &C::SetSocksLevel);
  p.Property(L"SocksPort", &C::SocksPort, &C::SetSocksPort);
  p.Property(L"SocksUsercode", &C::SocksUsercode, &C::SetSocksUsercode);
  p.Property(L"SocksPassword", &C::SocksPassword, &C::SetSocksPassword);
  p.Property(L"SocksAuthentication", &C::SocksAuthentication, &C::SetSocksAuthentication);
  p.Property(L"OnStateChange", &C::OnStateChange);
  p.Property(L"OnSessionConnected", &C::OnSessionConnected);
  p.Property(L"OnSessionClosed", &C::OnSessionClosed);
  p.Property(L"OnRequestHeaderBegin", &C::OnRequestHeaderBegin);
  p.Property(L"OnRequestHeaderEnd", &C::OnRequestHeaderEnd);
  p.Property(L"OnBeforeHeaderSend", &C::OnBeforeHeaderSend);
  p.Property(L"OnCommand", &C::OnCommand);
  p.Property(L"OnHeaderBegin", &C::OnHeaderBegin);
  p.Property(L"OnHeaderEnd", &C::OnHeaderEnd);
  p.Property(L"OnHeaderData", &C::OnHeaderData);
  p.Property(L"OnCookie", &C::OnCookie);
  p.Property(L"OnDocBegin", &C::OnDocBegin);
  p.Property(L"OnDocEnd", &C::OnDocEnd);
  p.Property(L"OnDocData", &C::OnDocData);
  p.Property(L"OnSendBegin", &C::OnSendBegin);
  p.Property(L"OnSendData", &C::OnSendData);
  p.Property(L"OnSendEnd", &C::OnSendEnd);
  p.Property(L"OnLocationChange", &C::OnLocationChange);
  p.Property(L"OnLocationChangeExceeded", &C::OnLocationChangeExceeded);
  p.Property(L"OnRequestDone", &C::OnRequestDone);
  p.Property(L"OnDataPush", &C::OnDataPush);
  p.Property(L"OnDataPush2", &C::OnDataPush2);
  p.Property(L"OnSocksConnected", &C::OnSocksConnected);
  p.Property(L"OnSocksAuthState", &C::OnSocksAuthState);
  p.Property(L"OnSocksError", &C::OnSocksError);
  p.Property(L"OnSocketError", &C::OnSocketError);
}

// ---------------------------------------------------------------------------
// Properties

void THttpClient::SetMultiThreaded(bool value)
{
  multiThreaded_ = value;
  // The socket must agree with RunRequestSync, which pumps the socket's own messages when
  // multiThreaded_ is set.
  ctrlSocket_->SetMultiThreaded(value);
}

void THttpClient::SetRequestVer(const std::string& value)
{
  // Any version but "1.0" or "1.1" throws httperrVersion and leaves the old value in place.
  if (value != "1.0" && value != "1.1") throw EHttpException("Insupported HTTP version", httperrVersion);
  requestVer_ = value;
}

void THttpClient::SetOptions(THttpClientOptions value)
{
  options_ = value;
  // The content-coding handler is switched together with the options it depends on.
  contentCodingHnd_->SetEnabled(value.Contains(httpoEnableContentCoding));
  contentCodingHnd_->SetUseQuality(value.Contains(httpoUseQuality));
}

void THttpClient::SetNetLogger(TNetLogger* logger)
{
  if (netLogger_ == logger) return;
  // Free notification lets a logger destroyed first reach Notification, which clears netLogger_.
  if (netLogger_) netLogger_->RemoveFreeNotification(this);
  netLogger_ = logger;
  if (netLogger_) netLogger_->FreeNotification(this);
  ctrlSocket_->SetNetLogger(logger);
}

void THttpClient::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == netLogger_) netLogger_ = nullptr;
}

bool THttpClient::CheckLogOptions(TLogOption option)
{
  // Both a logger and the option bit are needed; callers test this before building costly log
  // text.
  return netLogger_ && (netLogger_->LogOptions() & option) != 0;
}

void THttpClient::DebugLog(TLogOption option, const std::string& msg)
{
  if (netLogger_) netLogger_->WriteLog(this, option, msg);
}

std::string THttpClient::StateName(THttpState s) const
{
  const std::wstring& name = EnumTypeInfo(s).NameOf(s);
  // An out-of-range state has no enum name and logs as "INVALID STATE".
  return name.empty() ? "INVALID STATE" : WideToString(name);
}

// ---------------------------------------------------------------------------
// The calls

void THttpClient::Get()
{
  // Get, Head, Post and Put each start a new relocation count; Close leaves it alone.
  locationChangeCurCount_ = 0;
  RunRequestSync(httpGET);
}

void THttpClient::Head()
{
  locationChangeCurCount_ = 0;
  RunRequestSync(httpHEAD);
}

void THttpClient::Post()
{
  locationChangeCurCount_ = 0;
  RunRequestSync(httpPOST);
}

void THttpClient::Put()
{
  locationChangeCurCount_ = 0;
  RunRequestSync(httpPUT);
}

void THttpClient::Close()
{
  RunRequestSync(httpCLOSE);
}

void THttpClient::RunRequestSync(THttpRequest rq)
{
  // requestNumber_ changes only once StartRequest is past its busy and no-data checks, so a
  // changed number shows that a request had really begun.
  const uint32_t number = requestNumber_;
  try {
    StartRequest(rq);
  } catch (...) {
    // A request that failed while it started (a handler raised) leaves the
    // client ready; the busy error leaves the running request alone.
    if (number != requestNumber_ && state_ != httpReady) {
      // The close event is unhooked during the abort so that SessionClosed does not post a ready
      // step, then hooked up again.
      ctrlSocket_->OnSessionClosed = nullptr;
      ctrlSocket_->Abort();
      ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
      connected_ = false;
      loginPending_ = false;
      requestDonePending_ = false;
      StopBandwidthTimer();
      // Assigned directly instead of through SetState, so no authentication retry and no
      // request-done step runs; WatchState stops the timer.
      state_ = httpReady;
      WatchState();
    }
    // The caller still receives the original exception.
    throw;
  }
  // A relocation or a retry may pass through the ready state with a new
  // start already posted: the wait goes on until that has run.
  while (state_ != httpReady || loginPending_) {
    // On the main thread of a single-threaded client the wait also wakes on SyncEvent. Each turn
    // lasts at most a second, so the loop condition is tested again.
    const bool withSync = !multiThreaded_ && IsMainThread();
    HANDLE sync = SyncEvent();
    MsgWaitForMultipleObjectsEx(withSync ? 1 : 0, withSync ? &sync : nullptr, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // A multithreaded client's socket keeps its own message queue, which is pumped here; Sleep(0)
    // gives up the rest of the time slice.
    if (multiThreaded_) {
      ctrlSocket_->MessagePump();
      Sleep(0);
    } else {
      Application->ProcessMessages();
      // When the application is closing, the request is aborted and the wait ends.
      if (Application->Terminated()) {
        Abort();
        break;
      }
    }
  }
  // The request is over only once its handler has run.
  if (requestDonePending_) DeliverRequestDone();
  // 401 and 407 do not throw: they end an authentication that was refused, and the caller reads
  // statusCode_. Any other status of 400 or above throws with the reason phrase and the status as
  // its code.
  if (statusCode_ >= 400 && statusCode_ != 401 && statusCode_ != 407) throw EHttpException(reasonPhrase_, statusCode_);
}

// ---------------------------------------------------------------------------
// Starting a request

void THttpClient::StartRequest(THttpRequest rq)
{
  // Between the responses of an authentication exchange the client is ready
  // with the retry pending: still busy.
  if ((state_ != httpReady || loginPending_) && rq != httpCLOSE)
    throw EHttpException("HTTP component " + WideToString(Name()) + " is busy", httperrBusy);
  // POST and PUT need a send stream; the check runs before requestNumber_ changes, so
  // RunRequestSync leaves the client as it was.
  if ((rq == httpPOST || rq == httpPUT) && !sendStream_)
    throw EHttpException("HTTP component has nothing to post or put", httperrNoData);

  // The new number makes every message still queued for the previous request stale, because
  // WndProc compares it with WParam.
  ++requestNumber_;
  loginPending_ = false;
  requestDonePending_ = false;
  // A close request presets 200 OK. An open socket closes with a delay and its close event posts
  // the ready step; a closed socket gets the ready step posted at once.
  if (rq == httpCLOSE) {
    requestType_ = httpCLOSE;
    statusCode_ = 200;
    reasonPhrase_ = "OK";
    requestDoneError_ = 0;
    SetState(httpClosing);
    if (ctrlSocket_->State() != wsClosed)
      ctrlSocket_->CloseDelayed();
    else
      PostSetReady();
    return;
  }

  requestType_ = rq;
  relocationCounted_ = false;
  ResetForRequest();
  // Working copies, which authentication and relocation change without touching the properties.
  currUser_ = username_;
  currPassword_ = password_;
  currConnection_ = connection_;
  currProxyConnection_ = proxyConnection_;
  // Credentials given in the address replace the working copies inside ApplyUrl.
  ApplyUrl(url_);
  // The credentials belong to the address asked for.
  credentialsOrigin_ = TargetOrigin();
  credentialsUser_ = currUser_;
  credentialsPassword_ = currPassword_;
  serverAuthOrigin_ = credentialsOrigin_;
  docName_ = GetDocName();
  // The stream positions are saved so that an authentication retry or a relocation can rewind
  // them, and SetState can cut a refusal's body back to its starting size.
  responseStreamStart_ = responseStream_ ? responseStream_->Position() : 0;
  responseStreamStartSize_ = responseStream_ ? responseStream_->Size() : 0;
  sendStreamStart_ = sendStream_ ? sendStream_->Position() : 0;
  // Runs after the working credentials are final, because it sends them up front only when they
  // are there.
  StartAuthForRequest();

  // With a proxy, hostName_ and port_ are the proxy's own, so a request through the same proxy
  // reuses the connection whatever its target.
  if (connected_ && ctrlSocket_->State() == wsConnected && hostName_ == connectedHost_ && port_ == connectedPort_ &&
      protocol_ == connectedProtocol_) {
    reusedConnection_ = true;
    SessionConnected(ctrlSocket_, 0);
    return;
  }
  reusedConnection_ = false;
  // The old connection goes with its close event unhooked; Login hooks SessionClosed up again.
  if (ctrlSocket_->State() != wsClosed) {
    // Connected elsewhere: that connection goes, without ending anything.
    ctrlSocket_->OnSessionClosed = nullptr;
    ctrlSocket_->Abort();
    connected_ = false;
  }
  SetState(httpNotConnected);
  // Login either reuses the connection or starts a name lookup.
  Login();
}

void THttpClient::ResetForRequest()
{
  // Authentication offers from an earlier response must not start a handshake for this one.
  authHeaders_.Clear();
  requestDoneError_ = 0;
  statusCode_ = 0;
  reasonPhrase_.clear();
  rcvdCount_ = 0;
  sentCount_ = 0;
  headerLineCount_ = 0;
  // -1 means no length is known; SessionClosed then takes the close of the connection as the end
  // of the body.
  contentLength_ = -1;
  contentType_.clear();
  transferEncoding_.clear();
  contentEncoding_.clear();
  acceptRanges_.clear();
  responseVersion_.clear();
  sending_ = false;
  // Resets to url_; callers that must keep a relocated address save it around this call.
  currentLocation_ = url_;
  responseHeaders_.Clear();
  // A 1.0 request expects the connection to close after the response, so StartRelocation never
  // reuses the connection for it.
  closeReq_ = requestVer_ == "1.0";
  inHeader_ = false;
  locationFlag_ = false;
  docStarted_ = false;
  bodyDone_ = false;
  bodyIncomplete_ = false;
  // The chunk decoder starts over for each response.
  chunkState_ = 0;
  chunkLength_ = 0;
  chunkRcvd_ = 0;
  chunkDigits_ = 0;
}

void THttpClient::ApplyUrl(const std::string& address)
{
  // A fragment names a place inside the document, for the reader alone: it
  // has no place in a request target, and servers answer one with an error.
  const std::string url = address.substr(0, address.find('#'));
  std::string proto, user, pass, host, port, path;
  SplitUrl(url, proto, user, pass, host, port, path);
  // A missing scheme means http, and a missing port means 80.
  protocol_ = proto.empty() ? "http" : proto;
  targetHost_ = host;
  targetPort_ = port.empty() ? "80" : port;
  // A path that is only a query, such as "?q", becomes "/?q".
  if (!path.empty() && path[0] == '?') path = "/" + path;
  urlPath_ = path.empty() ? "/" : path;
  urlUser_ = user;
  urlPassword_ = pass;
  if (!user.empty()) {
    currUser_ = user;
    currPassword_ = pass;
  }
  // Without a proxy, the client connects straight to the target and sends the path alone.
  if (proxy_.empty()) {
    hostName_ = host;
    port_ = targetPort_;
    path_ = path.empty() ? "/" : path;
    return;
  }
  path_ = protocol_ + "://" + host + (port.empty() ? "" : ":" + port) + (path.empty() ? "/" : path);
  std::string pProto, pUser, pPass, pHost, pPort, pPath;
  SplitUrl(proxy_, pProto, pUser, pPass, pHost, pPort, pPath);
  hostName_ = pHost;
  // A port given in proxy_ takes precedence over the proxyPort_ property.
  port_ = pPort.empty() ? proxyPort_ : pPort;
}

std::string THttpClient::GetDocName() const
{
  // The query is dropped before the name is taken: "/a/b.mp3?x=1" gives "b.mp3", and a path ending
  // in "/" gives "document.htm".
  std::string path = path_.substr(0, path_.find('?'));
  if (path.empty() || path.back() == '/') return "document.htm";
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Names longer than 255 characters are cut to 255.
  if (name.size() > 255) name.resize(255);
  return name;
}

// ---------------------------------------------------------------------------
// Connecting

void THttpClient::Login()
{
  DebugLog(loProtSpecInfo, "Login " + hostName_);
  // StartRequest or FollowLocation may have cleared or swapped the close handler; every connection
  // attempt starts with SessionClosed.
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
  // A connection the server has closed in the meantime is caught in SessionClosed, which connects
  // again for a GET or HEAD.
  if (connected_ && ctrlSocket_->State() == wsConnected) {
    // A kept connection the server may have closed meanwhile.
    reusedConnection_ = true;
    SessionConnected(ctrlSocket_, 0);
    return;
  }
  reusedConnection_ = false;
  // A socket that is neither closed nor usable is aborted without a close event.
  if (ctrlSocket_->State() != wsClosed) {
    ctrlSocket_->OnSessionClosed = nullptr;
    ctrlSocket_->Abort();
    ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
  }
  connected_ = false;
  // Starts the connect time limit, which WatchState keeps running through the states that follow
  // up to httpConnected.
  SetState(httpDnsLookup);
  ctrlSocket_->SetLocalAddr(localAddr_);
  if (SocksTakesName()) {
    // The proxy resolves the name, perhaps one only it can resolve: no
    // lookup here.
    if (state_ != httpDnsLookup) return;  // a handler ended the request
    // The name goes to the SOCKS proxy unresolved.
    connectAddr_ = hostName_;
    OpenConnection();
    return;
  }
  // Asynchronous: the result arrives in SocketDnsLookupDone.
  ctrlSocket_->DnsLookup(hostName_);
}

bool THttpClient::SocksTakesName() const
{
  // SOCKS 5 and 4A carry the name; plain SOCKS 4 only an address.
  return !Trim(socksServer_).empty() && socksLevel_ != "4";
}

void THttpClient::PrepareSocket()
{
  ctrlSocket_->SetAddr(connectAddr_);
  ctrlSocket_->SetLocalAddr(localAddr_);
  ctrlSocket_->SetPort(port_);
  ctrlSocket_->SetProto("tcp");
  // A caller that paces its reads would let the peer send a large buffer's
  // worth ahead of its pace: it keeps the system's own buffer.
  const bool paced = bodyReadSize_ < kBodyBlockSize || options_.Contains(httpoBandwidthControl);
  // 0 requests no receive buffer of its own.
  ctrlSocket_->SetReceiveBufferRequest(paced ? 0 : kStreamReceiveBufferSize);
  ctrlSocket_->SetSocksServer(socksServer_);
  ctrlSocket_->SetSocksLevel(socksLevel_);
  ctrlSocket_->SetSocksPort(socksPort_);
  ctrlSocket_->SetSocksUsercode(socksUsercode_);
  ctrlSocket_->SetSocksPassword(socksPassword_);
  ctrlSocket_->SetSocksAuthentication(socksAuthentication_);
}

void THttpClient::SocketDnsLookupDone(TObject*, int error)
{
  if (state_ != httpDnsLookup) return;  // cancelled by Abort, or stale
  // A failed lookup reports 404 with the socket error and ends through SessionClosed, as a closed
  // connection would. In the lookup state that posts the ready step.
  if (error != 0) {
    requestDoneError_ = error;
    statusCode_ = 404;
    reasonPhrase_ = "can't resolve hostname to IP address";
    SessionClosed(ctrlSocket_, error);
    return;
  }
  // The resolved address is what the socket connects to.
  connectAddr_ = ctrlSocket_->DnsResult();
  OpenConnection();
}

void THttpClient::OpenConnection()
{
  // Stays in the Connect phase of WatchState, so the connect time limit still counts from the
  // start of the lookup.
  SetState(httpDnsLookupDone);
  // Cleared so that only errors raised by these settings count; SocketError sets the flag.
  socketErrorSeen_ = false;
  PrepareSocket();
  // Recorded so that the next request or a relocation can decide whether this connection can be
  // reused.
  connectedHost_ = hostName_;
  connectedPort_ = port_;
  connectedProtocol_ = protocol_;
  // Ends with 501. CloseConnection runs the close handler even when no socket was open, and that
  // handler posts the ready step.
  if (protocol_ != "http") {
    // No TLS layer: nothing but plain HTTP.
    requestDoneError_ = ctrlSocket_->LastError();
    statusCode_ = 501;
    reasonPhrase_ = "Protocol \"" + protocol_ + "\" not implemented";
    CloseConnection();
    return;
  }
  DebugLog(loProtSpecInfo, "connect to " + connectAddr_ + "/" + port_);
  // A setting the socket refused (a SOCKS level it does not know) must not
  // connect on the value it kept instead.
  if (!socketErrorSeen_) ctrlSocket_->Connect();
  if (state_ != httpDnsLookupDone) return;  // a handler moved on already
  const TSocketState s = ctrlSocket_->State();
  if (socketErrorSeen_ && s != wsConnecting && s != wsConnected) {
    // Refused before anything went out (a refused setting, a bad port, a
    // SOCKS field too long, no handle): the request ends as a failed
    // connection.
    int code = ctrlSocket_->LastError();
    // SessionConnected reports the failure, using WSAEINVAL when the socket left no error code,
    // and CloseConnection supplies the close that ends the request.
    SessionConnected(ctrlSocket_, code ? code : WSAEINVAL);
    CloseConnection();
  }
}

void THttpClient::SocketSessionConnected(TObject* sender, int error)
{
  SessionConnected(sender, error);
}

void THttpClient::SessionConnected(TObject*, int error)
{
  DebugLog(loProtSpecInfo, "SessionConnected");
  if (error != 0) {
    requestDoneError_ = error;
    statusCode_ = 404;
    // The SOCKS text is shown only when the SOCKS error carried this same code.
    if (!socksErrorText_.empty() && socksErrorCode_ == error)
      reasonPhrase_ = socksErrorText_ + " (Error #" + std::to_string(error) + ")";
    else
      reasonPhrase_ = NetSocketErrorDesc(error) + " (Error #" + std::to_string(error) + ")";
    TriggerSessionConnected();
    return;  // the socket's close ends the request
  }
  locationFlag_ = false;
  // Marked as connected before the handler runs, so later requests and relocations may reuse this
  // connection.
  connected_ = true;
  SetState(httpConnected);
  TriggerSessionConnected();
  // The handler may have aborted or ended the request.
  if (state_ != httpConnected) return;  // aborted by the handler
  // Leftover bytes of an earlier response on a reused connection must not be read as this one's.
  ResetReceiveBuffer();
  SetState(httpWaitingHeader);
  // requestType_ indexes this table, so its order must stay that of the THttpRequest values.
  static const char* const methods[] = {"ABORT", "GET", "POST", "PUT", "HEAD", "CLOSE"};
  SendRequest(methods[requestType_], requestVer_);
  // While an NTLM negotiate step is under way the body is held back, and it goes with the
  // authenticated retry. The body starts only if the request is still waiting for the header;
  // OnDataSent then calls SendBodyBlock for each following block.
  if ((requestType_ == httpPOST || requestType_ == httpPUT) && !NegotiateStepUnderWay() &&
      state_ == httpWaitingHeader) {
    TriggerSendBegin();
    sending_ = true;
    SendBodyBlock(ctrlSocket_, 0);
  }
}

void THttpClient::SendBodyBlock(TObject*, int)
{
  // OnDataSent also fires after the header and after the last block; with no body in progress it
  // does nothing.
  if (!sending_ || !sendStream_) return;
  char block[kSendBlockSize];
  int64_t n = sendStream_->Read(block, sizeof block);
  // End of stream, or a read error, ends the body and fires OnSendEnd once.
  if (n <= 0) {
    sending_ = false;
    TriggerSendEnd();
    return;
  }
  sentCount_ += n;
  // The answer is awaited from the request's last byte on.
  watchStart_ = GetTickCount();
  TriggerSendData(block, static_cast<int>(n));
  // Sent only while the socket is connected; the next block follows from the next OnDataSent.
  if (ctrlSocket_->State() == wsConnected) ctrlSocket_->Send(block, static_cast<int>(n));
}

void THttpClient::CloseSocket()
{
  ctrlSocket_->Close();
}

void THttpClient::CloseConnection()
{
  // A close event during CloseSocket increments sessionClosedCalls_; if the counter is unchanged,
  // no event came.
  const uint32_t before = sessionClosedCalls_;
  CloseSocket();
  // A socket with nothing open closes without an event: the step that
  // follows a close runs all the same.
  if (sessionClosedCalls_ == before) {
    TSessionClosed handler = ctrlSocket_->OnSessionClosed;
    // Calls whichever close handler is set, SessionClosed or FollowLocation; both increment the
    // counter.
    if (handler) handler(ctrlSocket_, 0);
  }
}

// ---------------------------------------------------------------------------
// Closing and the ready step

void THttpClient::SessionClosed(TObject* sender, int error)
{
  // Counted for CloseConnection, which watches for this call.
  ++sessionClosedCalls_;
  if (inDataAvailable_ && state_ != httpReady && state_ != httpAborting) {
    // Closed while a handler ran the message loop inside a delivery: the
    // delivery finishes with what was taken, then the close counts.
    deferredClose_ = true;
    deferredCloseError_ = error;
    connected_ = false;
    return;
  }
  DebugLog(loProtSpecInfo, "SessionClosed Error: " + std::to_string(error));
  connected_ = false;
  const THttpState s = state_;
  if (s == httpReady) return;  // a kept connection closed between requests
  if (s == httpAborting) {
    StopBandwidthTimer();
    TriggerSessionClosed();
    return;  // Abort takes the ready step
  }
  // A nonzero socket error replaces any code set earlier.
  if (error != 0) requestDoneError_ = error;
  // A kept connection the server had closed meanwhile: a GET or HEAD goes
  // once more on a new one.
  if (reusedConnection_ && s == httpWaitingHeader && headerLineCount_ == 0 && rcvdCnt_ == 0 && statusCode_ == 0 &&
      (requestType_ == httpGET || requestType_ == httpHEAD)) {
    DebugLog(loProtSpecInfo, "Kept connection closed, connecting again");
    reusedConnection_ = false;
    requestDoneError_ = 0;
    SetState(httpNotConnected);
    PostClientMessage(WM_HTTP_LOGIN);
    return;
  }
  if (inHeader_) {
    // A close inside the header counts as an incomplete body, unless a relocation header was seen.
    // The header end still fires.
    if (!locationFlag_ && requestDoneError_ == 0) requestDoneError_ = httperrBodyIncomplete;
    TriggerHeaderEnd();
  } else if (s == httpWaitingHeader && statusCode_ == 0 && requestDoneError_ == 0) {
    // Closed before any response.
    requestDoneError_ = httperrBodyIncomplete;
  } else if (s == httpWaitingBody && requestType_ != httpHEAD && !bodyDone_) {
    StopBandwidthTimer();
    // A chunked body is cut whenever it closes before its last chunk (bodyDone_ is still false
    // here). With a length of 1000 and 600 received, the body is cut too.
    const bool cut = (transferEncoding_ == "chunked") ||
                     (transferEncoding_ != "chunked" && contentLength_ >= 0 && rcvdCount_ < contentLength_);
    if (cut) {
      bodyIncomplete_ = true;
      if (requestDoneError_ == 0) requestDoneError_ = httperrBodyIncomplete;
    } else {
      // A body without a length ends with the connection.
      bodyDone_ = true;
      // Flushes the decoder only for a body that is the document, not for a relocation answer.
      if (!locationFlag_) contentCodingHnd_->Complete();
    }
    if (!locationFlag_) TriggerDocEnd();
  }
  if (locationFlag_) {
    // The relocation continues with the connection now closed.
    FollowLocation(sender, error);
    return;
  }
  TriggerSessionClosed();
  // A handler may already have made the client ready or aborting; otherwise the ready step is
  // posted.
  if (state_ != httpReady && state_ != httpAborting) PostSetReady();
}

void THttpClient::PostClientMessage(UINT msg)
{
  // The flags are set before posting, so RunRequestSync keeps waiting, and WndProc acts only while
  // they are still set.
  if (msg == WM_HTTP_LOGIN) loginPending_ = true;
  if (msg == WM_HTTP_REQUEST_DONE) requestDonePending_ = true;
  // WParam carries the request number, so a message left over from an earlier request is ignored.
  PostMessageW(handle_, msg, requestNumber_.load(), 0);
}

void THttpClient::PostSetReady()
{
  PostClientMessage(WM_HTTP_SET_READY);
}

void THttpClient::PostRequestDone()
{
  PostClientMessage(WM_HTTP_REQUEST_DONE);
}

void THttpClient::DeliverRequestDone()
{
  // Cleared first, so the message and the wait loop, whichever comes second, never deliver the
  // same request twice.
  requestDonePending_ = false;
  DebugLog(loProtSpecInfo, "RequestDone");
  if (OnRequestDone) OnRequestDone(this, requestType_, requestDoneError_);
}

void THttpClient::SetState(THttpState newState)
{
  // Setting the current state again does nothing, so the ready step runs once for each entry into
  // httpReady.
  if (newState == state_) return;
  state_ = newState;
  // The time limit follows the state before any handler sees it.
  WatchState();
  TriggerStateChange();
  if (newState != httpReady) return;
  // Records whether the credentials last sent were accepted or refused, before a new step is
  // chosen.
  UpdateAuthStates();
  bool rewind = false;
  bool handled = false;
  // A request that failed or was aborted is not tried again.
  if (requestDoneError_ == 0 && (statusCode_ == 401 || statusCode_ == 407)) {
    try {
      // Basic is tried only when NTLM did not take the response.
      handled = PrepareNTLMAuth(rewind) || PrepareBasicAuth(rewind);
    } catch (const EHttpException& e) {
      // A state the exchange cannot be in: the request ends as it is.
      DebugLog(loProtSpecErr, e.what());
      // The exception's code becomes the request's error, and no retry is pending.
      requestDoneError_ = e.ErrorCode();
      handled = false;
      rewind = false;
      loginPending_ = false;
    }
  }
  // A handled response either posted WM_HTTP_LOGIN for a retry or posted the request's end; rewind
  // is set only when a new message goes out.
  if (handled) {
    if (rewind) {
      PrepareAuthRetry();
      // The refusal's body is not the document: it goes from ResponseStream.
      if (responseStream_) {
        // With a stream that stood at position 100 and size 100, a 300-byte refusal that grew it
        // to 400 is cut back to 100.
        const int64_t keep = std::max(responseStreamStart_, responseStreamStartSize_);
        if (responseStream_->Size() > keep) responseStream_->SetSize(keep);
      }
      RewindStreams();
      ResetReceiveBuffer();
      // ResetForRequest resets the location to url_; after a relocation, the retry must go to the
      // relocated address under the same name.
      std::string keep = docName_;
      std::string location = currentLocation_;
      ResetForRequest();
      docName_ = keep;
      currentLocation_ = location;
    }
    return;  // the authentication step starts the request again, or ends it
  }
  // No authentication step took the response, so the request ends.
  PostRequestDone();
}

void THttpClient::WndProc(TMessage& msg)
{
  // Used only for posted messages: for WM_TIMER, WParam is the timer id.
  const bool current = msg.WParam == requestNumber_.load();
  try {
    switch (msg.Msg) {
      case WM_TIMER:
        if (msg.WParam == kWatchTimer) WatchTick();
        return;
      case WM_HTTP_REQUEST_DONE:
        // RunRequestSync may already have delivered it.
        if (current && requestDonePending_) DeliverRequestDone();
        return;
      case WM_HTTP_SET_READY:
        if (current) SetState(httpReady);
        return;
      case WM_HTTP_LOGIN:
        if (current && loginPending_) {
          loginPending_ = false;
          Login();
        }
        return;
      case WM_HTTP_ABORT:
        // An abort posted from another thread is ignored once that request has ended.
        if (current && (state_ != httpReady || loginPending_)) Abort();
        return;
      default:
        msg.Result = DefWindowProcW(handle_, msg.Msg, msg.WParam, msg.LParam);
        return;
    }
  } catch (const std::exception& e) {
    HandlerFailed(e);
  }
}

void THttpClient::HandlerFailed(const std::exception& e)
{
  DebugLog(loProtSpecErr, std::string("Handler failed: ") + e.what());
  // With no request running, the exception goes to the background error report.
  if (state_ == httpReady) {
    // Nothing runs any more: it can only be reported.
    ReportBackgroundError(std::make_exception_ptr(Exception(std::string(e.what()))));
    return;
  }
  FailRequest(httperrHandlerFailed);
  // The normal close handler is set first, so the close ends the request instead of following a
  // relocation.
  if (ctrlSocket_->State() != wsClosed) {
    ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
    CloseConnection();
  }
}

void THttpClient::FailRequest(int code)
{
  // Only an empty code or the incomplete-body code is replaced, so a more specific earlier error
  // stays.
  if (requestDoneError_ == 0 || requestDoneError_ == httperrBodyIncomplete) requestDoneError_ = code;
  if (state_ == httpWaitingBody && requestType_ != httpHEAD && !bodyDone_) bodyIncomplete_ = true;
  // No relocation follows, no login retry runs and no more body blocks go out.
  locationFlag_ = false;
  loginPending_ = false;
  sending_ = false;
  // Bytes still buffered are not delivered.
  ResetReceiveBuffer();
  // Whatever path follows ends in the ready step; this one makes sure.
  if (state_ != httpReady && state_ != httpAborting) PostSetReady();
}

// ---------------------------------------------------------------------------
// Relocation

bool THttpClient::ApplyLocation(const std::string& value)
{
  // Port 80 is left out of the base address.
  const std::string port = targetPort_ == "80" || targetPort_.empty() ? "" : ":" + targetPort_;
  // The Location value is resolved against the address currently requested, so a relative value
  // works.
  const std::string url = ResolveReference(protocol_ + "://" + targetHost_ + port + urlPath_, Trim(value));
  const std::string scheme = UrlScheme(url);
  if (scheme != "http") {
    // No TLS layer, nor any protocol but HTTP: the request ends here, as a
    // request for such an address does from the start.
    statusCode_ = 501;
    reasonPhrase_ = "Protocol \"" + scheme + "\" not implemented";
    ProtocolFailure(httperrLocationScheme, "relocation to " + url);
    // The request does not relocate.
    return false;
  }
  // Recorded here and applied at once; FollowLocation applies it again after a close.
  currentLocation_ = url;
  ApplyUrl(url);
  return true;
}

void THttpClient::StartRelocation()
{
  DebugLog(loProtSpecInfo, "Starting relocation process");
  // Past the limit, and not allowed by the handler: the relocation response itself ends the
  // request.
  if (!CountRelocation()) {
    locationFlag_ = false;
    PostSetReady();
    return;
  }
  // Same host, port and protocol on a connection that stays open: the new request goes out on it
  // without a close.
  if (ctrlSocket_->State() == wsConnected && connected_ && hostName_ == connectedHost_ && port_ == connectedPort_ &&
      protocol_ == connectedProtocol_ && !closeReq_) {
    if (OnLocationChange) OnLocationChange(this);
    RestartForLocation();
    PostClientMessage(WM_HTTP_LOGIN);
    return;
  }
  // Marks the relocation as counted, so FollowLocation, which the close will reach, does not count
  // it again.
  relocationCounted_ = true;
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::FollowLocation);
  CloseConnection();
}

bool THttpClient::CountRelocation()
{
  ++locationChangeCurCount_;
  // With a maximum of 5, the sixth relocation asks OnLocationChangeExceeded, which refuses unless
  // it sets allow.
  if (locationChangeCurCount_ <= locationChangeMaxCount_) return true;
  bool allow = false;
  if (OnLocationChangeExceeded) OnLocationChangeExceeded(this, locationChangeCurCount_, allow);
  return allow;
}

void THttpClient::RestartForLocation()
{
  // Whatever the relocation answer still had is not read.
  ResetReceiveBuffer();
  const std::string location = currentLocation_;
  // Everything of the relocation answer is reset except the new address.
  ResetForRequest();
  currentLocation_ = location;
  docName_ = GetDocName();
  // After a relocation, POST and PUT continue as GET.
  if (requestType_ == httpPOST || requestType_ == httpPUT) requestType_ = httpGET;
  // The new response overwrites the relocation answer in the stream.
  RewindStreams();
  // Credentials and any handshake under way are kept only when the origin is the same.
  ServerAuthForLocation();
}

void THttpClient::FollowLocation(TObject*, int)
{
  // Counts as a close for CloseConnection.
  ++sessionClosedCalls_;
  connected_ = false;
  // Later closes go to SessionClosed again.
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
  // An abort or a finished request in the meantime ends here.
  if (state_ == httpReady || state_ == httpAborting) return;
  locationFlag_ = false;
  ApplyUrl(currentLocation_);
  docName_ = GetDocName();
  if (requestType_ == httpPOST || requestType_ == httpPUT) requestType_ = httpGET;
  // A relocation started by StartRelocation was counted there; one whose
  // answer ended with the connection is counted here, once.
  const bool counted = relocationCounted_;
  relocationCounted_ = false;
  // A relocation whose answer closed the connection had not passed StartRelocation, so the limit
  // is checked here.
  if (!counted && !CountRelocation()) {
    // The request ends with the relocation response.
    TriggerSessionClosed();
    PostSetReady();
    return;
  }
  if (OnLocationChange) OnLocationChange(this);
  RestartForLocation();
  PostClientMessage(WM_HTTP_LOGIN);
}

void THttpClient::RewindStreams()
{
  // Positions saved by StartRequest; both streams go back for a retry or relocation.
  if (responseStream_) responseStream_->SetPosition(responseStreamStart_);
  if (sendStream_) sendStream_->SetPosition(sendStreamStart_);
}

// ---------------------------------------------------------------------------
// Abort

void THttpClient::Abort()
{
  if (GetCurrentThreadId() != ownerThread_) {
    // The owning thread carries it out, for the request running now.
    // (Also between the responses of an authentication exchange, which the
    // owning thread tells apart.)
    PostMessageW(handle_, WM_HTTP_ABORT, requestNumber_.load(), 0);
    return;
  }
  // A running request, or one waiting for its authentication retry, ends with httperrAborted.
  if (state_ != httpReady || loginPending_) {
    EndRequest(httperrAborted, "Connection aborted on request");
    return;
  }
  // Idle: the socket is aborted in the aborting state, so SessionClosed only stops the bandwidth
  // timer.
  state_ = httpAborting;
  if (ctrlSocket_->State() != wsClosed) ctrlSocket_->Abort();
  connected_ = false;
  statusCode_ = 200;
  reasonPhrase_ = "OK";
  requestDoneError_ = 0;
  // Assigned directly, so no ready step or authentication runs; OnRequestDone gets 200 OK and no
  // error.
  state_ = httpReady;
  TriggerStateChange();
  DeliverRequestDone();
}

void THttpClient::EndRequest(int code, const std::string& reason)
{
  // Read before SetState changes the state.
  const bool lookup = state_ == httpDnsLookup;
  if (state_ == httpWaitingBody && requestType_ != httpHEAD && !bodyDone_) bodyIncomplete_ = true;
  locationFlag_ = false;
  loginPending_ = false;
  sending_ = false;
  // The aborting state leaves no watch phase, so the time-limit timer stops.
  SetState(httpAborting);
  if (lookup) ctrlSocket_->CancelDnsLookup();
  // Every ended request reports 404 with the given reason and code.
  statusCode_ = 404;
  reasonPhrase_ = reason;
  requestDoneError_ = code;
  ResetReceiveBuffer();
  // A close handler left on FollowLocation would follow a relocation instead of ending the
  // request.
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
  // During a lookup there is no connection to close, so the close step runs directly.
  if (lookup)
    SessionClosed(ctrlSocket_, 0);
  else
    CloseConnection();
  // The ready step sees a nonzero error, skips authentication and posts the request's end.
  SetState(httpReady);
}

// ---------------------------------------------------------------------------
// Time limits

void THttpClient::WatchState()
{
  TWatchPhase phase = TWatchPhase::None;
  int limit = 0;
  switch (state_.load()) {
    case httpNotConnected:
    case httpDnsLookup:
    case httpDnsLookupDone:
    case httpConnected:
      phase = TWatchPhase::Connect;
      limit = connectTimeLimit_;
      break;
    case httpWaitingHeader:
      phase = TWatchPhase::Head;
      limit = headTimeLimit_;
      break;
    case httpWaitingBody:
      phase = TWatchPhase::Body;
      limit = silenceTimeLimit_;
      break;
    default:
      break;
  }
  // The same phase keeps its start time: through httpDnsLookup, httpDnsLookupDone and
  // httpConnected, the connect limit counts from the first of them.
  if (phase == watchPhase_) return;
  watchPhase_ = phase;
  watchStart_ = GetTickCount();
  // No phase, or a limit of 0 or less, means no timer.
  if (phase == TWatchPhase::None || limit <= 0) {
    KillTimer(handle_, kWatchTimer);
    return;
  }
  // A tenth of the limit is precision enough, and costs little.
  SetTimer(handle_, kWatchTimer, static_cast<UINT>(std::clamp(limit / 10, 10, 1000)), nullptr);
}

void THttpClient::WatchTick()
{
  int limit = 0;
  const char* what = "";
  switch (watchPhase_) {
    case TWatchPhase::Connect:
      limit = connectTimeLimit_;
      what = "Connection timed out";
      break;
    case TWatchPhase::Head:
      limit = headTimeLimit_;
      what = "No response from the server";
      break;
    case TWatchPhase::Body:
      limit = silenceTimeLimit_;
      what = "The server stopped sending";
      // A pause of the bandwidth control is no silence of the server's.
      if (bandwidthPaused_) watchStart_ = GetTickCount();
      break;
    case TWatchPhase::None:
      break;
  }
  // A request that has ended or has no limit stops the timer.
  if (limit <= 0 || state_ == httpReady) {
    KillTimer(handle_, kWatchTimer);
    return;
  }
  // Unsigned subtraction stays correct when GetTickCount wraps around.
  const DWORD elapsed = GetTickCount() - watchStart_;
  if (elapsed < static_cast<DWORD>(limit)) return;
  DebugLog(loProtSpecErr, std::string("Time limit passed: ") + what);
  // A 30000 ms limit reads "(30 s)".
  EndRequest(httperrTimeout, Format("%s (%g s)", what, limit / 1000.0));
}

// ---------------------------------------------------------------------------
// Socket events passed on

void THttpClient::SocketError(TObject*)
{
  // OpenConnection reads the flag to tell a setting the socket refused.
  socketErrorSeen_ = true;
  if (OnSocketError) OnSocketError(this);
}

void THttpClient::SocketBgException(TObject*, const std::exception& e, bool& canClose)
{
  DebugLog(loProtSpecErr, std::string("Exception during the response: ") + e.what());
  // The socket may close its connection; a running request fails, and the normal close handler
  // ends it.
  canClose = true;
  if (state_ == httpReady) return;
  FailRequest(httperrHandlerFailed);
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
}

void THttpClient::SocketSocksConnected(TObject*, int error)
{
  if (OnSocksConnected) OnSocksConnected(this, error);
}

void THttpClient::SocketSocksAuthState(TObject*, TSocksAuthState authState)
{
  if (OnSocksAuthState) OnSocksAuthState(this, authState);
}

void THttpClient::SocketSocksError(TObject*, int error, const std::string& msg)
{
  // SessionConnected uses this text when the connection fails with the same code.
  socksErrorCode_ = error;
  socksErrorText_ = msg;
  if (OnSocksError) OnSocksError(this, error, msg);
}

// ---------------------------------------------------------------------------
// Bandwidth control

void THttpClient::StartBandwidthControl()
{
  if (!options_.Contains(httpoBandwidthControl)) return;
  if (!bandwidthTimer_) bandwidthTimer_ = new TTimer(nullptr);
  bandwidthTimer_->SetEnabled(false);
  // An interval of at least 1 ms, even when the sampling period is 0.
  bandwidthTimer_->SetInterval(static_cast<uint32_t>(std::max(bandwidthSampling_, 1)));
  bandwidthTimer_->SetOnTimer(TNotifyEvent(this, &THttpClient::BandwidthTimerTick));
  // The limit per second scaled to one sampling period: a limit of 100000 with a 500 ms sampling
  // period allows 50000 per period.
  bandwidthMaxCount_ = static_cast<int64_t>(bandwidthLimit_) * bandwidthSampling_ / 1000;
  bandwidthCount_ = 0;
  // A socket left paused by an earlier request receives again.
  if (bandwidthPaused_) ctrlSocket_->Resume();
  bandwidthPaused_ = false;
  bandwidthTimer_->SetEnabled(true);
}

void THttpClient::StopBandwidthTimer()
{
  if (bandwidthTimer_) bandwidthTimer_->SetEnabled(false);
  if (bandwidthPaused_) {
    bandwidthPaused_ = false;
    ctrlSocket_->Resume();
  }
}

void THttpClient::BandwidthTimerTick(TObject*)
{
  // Without a pause the count simply starts over each period.
  if (!bandwidthPaused_) {
    bandwidthCount_ = 0;
    return;
  }
  bandwidthPaused_ = false;
  // The excess carries into the next period: a count of 70000 against 50000 leaves 20000.
  bandwidthCount_ = std::max<int64_t>(0, bandwidthCount_ - bandwidthMaxCount_);
  ctrlSocket_->Resume();
}

void THttpClient::CountReceived(int n)
{
  // Any body data restarts the silence limit.
  if (watchPhase_ == TWatchPhase::Body) watchStart_ = GetTickCount();
  if (CheckLogOptions(loProtSpecDump)) DebugLog(loProtSpecDump, "Data available. Len=" + std::to_string(n));
  bandwidthCount_ += n;
  // Reading pauses once a period's count passes its allowance, and the next timer tick resumes it.
  if (options_.Contains(httpoBandwidthControl) && bandwidthTimer_ && bandwidthTimer_->Enabled() &&
      bandwidthCount_ > bandwidthMaxCount_ && !bandwidthPaused_) {
    bandwidthPaused_ = true;
    ctrlSocket_->Pause();
  }
}

// ---------------------------------------------------------------------------
// Triggers

void THttpClient::TriggerStateChange()
{
  // StateName is built only when the log would take it.
  if (CheckLogOptions(loProtSpecInfo)) DebugLog(loProtSpecInfo, "State = " + StateName(state_));
  if (OnStateChange) OnStateChange(this);
}

void THttpClient::TriggerCookie(const std::string& data, bool& accept)
{
  if (OnCookie) OnCookie(this, data, accept);
}

void THttpClient::TriggerSessionConnected()
{
  if (OnSessionConnected) OnSessionConnected(this);
}

void THttpClient::TriggerSessionClosed()
{
  if (OnSessionClosed) OnSessionClosed(this);
}

void THttpClient::TriggerBeforeHeaderSend(const std::string& method, TStrings* headers)
{
  if (OnBeforeHeaderSend) OnBeforeHeaderSend(this, method, headers);
}

void THttpClient::TriggerRequestHeaderBegin()
{
  if (OnRequestHeaderBegin) OnRequestHeaderBegin(this);
}

void THttpClient::TriggerRequestHeaderEnd()
{
  if (OnRequestHeaderEnd) OnRequestHeaderEnd(this);
}

void THttpClient::TriggerHeaderBegin()
{
  // Set before the handler runs; SessionClosed reads it to tell a close inside the header.
  inHeader_ = true;
  if (OnHeaderBegin) OnHeaderBegin(this);
}

void THttpClient::TriggerHeaderEnd()
{
  // Cleared before the handler, so a close during OnHeaderEnd no longer counts as one inside the
  // header.
  inHeader_ = false;
  if (OnHeaderEnd) OnHeaderEnd(this);
}

void THttpClient::TriggerDocBegin()
{
  if (OnDocBegin) OnDocBegin(this);
}

void THttpClient::TriggerDocData(const char* data, int len)
{
  if (OnDocData) OnDocData(this, data, len);
}

void THttpClient::TriggerDocEnd()
{
  if (OnDocEnd) OnDocEnd(this);
}

void THttpClient::TriggerSendBegin()
{
  if (OnSendBegin) OnSendBegin(this);
}

void THttpClient::TriggerSendData(const char* data, int len)
{
  if (OnSendData) OnSendData(this, data, len);
}

void THttpClient::TriggerSendEnd()
{
  if (OnSendEnd) OnSendEnd(this);
}
