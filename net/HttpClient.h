// THttpClient: the HTTP/1.0 and 1.1 client behind every fetch of the
// program. Callers make one client per request, set properties, run the
// synchronous Get or Head, read StatusCode, ContentLength and the body
// (ResponseStream) back, and free it.
//
// Underneath it is asynchronous: it owns a TNetSocket and a hidden window
// of its own, moves through THttpState on socket events, and the
// synchronous calls pump messages until the state machine is ready again.
// On the main thread the wait runs the application's messages; on any other
// thread set MultiThreaded, and the wait runs only that thread's own queue
// (where the client's and the socket's windows live).
//
// A client belongs to the thread that made it: every call but Abort comes
// from there, and all events fire there. Abort may come from any thread.
//
// The wire side (request head, response head, bodies) is in
// HttpMessages.cpp; the authentication steps after a 401 or 407 in
// HttpAuth.cpp.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/HttpCoding.h"
#include "net/NetNtlmMsgs.h"
#include "net/SyncNetSocket.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "platform/TypInfo.h"

KESTR_ENUM(THttpState, httpReady, httpNotConnected, httpConnected, httpDnsLookup, httpDnsLookupDone, httpWaitingHeader,
           httpWaitingBody, httpBodyReceived, httpWaitingProxyConnect, httpClosing, httpAborting)
KESTR_ENUM(THttpRequest, httpABORT, httpGET, httpPOST, httpPUT, httpHEAD, httpCLOSE)
KESTR_ENUM(THttpClientOption, httpoNoBasicAuth, httpoNoNTLMAuth, httpoBandwidthControl, httpoEnableContentCoding,
           httpoUseQuality)
using THttpClientOptions = TSet<THttpClientOption>;

// Codes of EHttpException, and the request-done error besides 0 and the
// Windows Sockets error codes.
enum : int {
  httperrNoError = 0,
  httperrBusy = 1,              // a request is already running
  httperrNoData = 2,            // POST or PUT without SendStream
  httperrAborted = 3,           // Abort
  httperrVersion = 5,           // RequestVer other than "1.0" or "1.1"
  httperrInvalidAuthState = 6,  // an authentication step met a state it cannot be in
  httperrBodyIncomplete = 7,    // the connection closed before the response was whole
  httperrProtocol = 8,          // a malformed response (status line, length, chunk size, over-long line)
  httperrHandlerFailed = 9,     // an event handler or the response stream raised during the response
  httperrTimeout = 10,          // a time limit passed (ConnectTimeLimit, HeadTimeLimit, SilenceTimeLimit)
  httperrLocationScheme = 11,   // a relocation to another scheme than http (StatusCode 501)
};

// The time limits a new client starts with, in milliseconds (0 = none).
struct THttpTimeLimits {
  int connect = 30000;  // name lookup, connection and SOCKS tunnel together
  int head = 60000;     // from the request's last byte to the end of the response head
  int silence = 60000;  // inside the body, without a byte arriving
};
extern THttpTimeLimits HttpDefaultTimeLimits;

// Authentication methods (ServerAuth, ProxyAuth).
enum : uint8_t { httpAuthNone = 0, httpAuthBasic = 1, httpAuthNtlm = 2 };

// Raised by Get and Head for a final status of 400 or more (other than 401
// and 407) with the reason phrase and the status; and for misuse.
class EHttpException : public Exception {
public:
  EHttpException(const std::string& msg, int errorCode) : Exception(msg), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }
  const wchar_t* ClassName() const override { return L"EHttpException"; }

private:
  int errorCode_;
};

// "Mon, 02 Jan 2006 15:04:05" for a date-time (days since 1899-12-30),
// taken as it stands (no conversion to universal time).
std::string FormatRfc1123Date(double dateTime);

// Events (Sender first).
using THttpCommandEvent = Closure<void(TObject* sender, std::string& line)>;
using THttpBeforeHeaderSendEvent = Closure<void(TObject* sender, const std::string& method, TStrings* headers)>;
using THttpDataEvent = Closure<void(TObject* sender, const char* buffer, int len)>;
using THttpCookieEvent = Closure<void(TObject* sender, const std::string& data, bool& accept)>;
using THttpRequestDone = Closure<void(TObject* sender, THttpRequest rqType, int errCode)>;
using THttpLocationChangeExceeded = Closure<void(TObject* sender, int relocationCount, bool& allowMoreRelocations)>;
using THttpDataPush = Closure<void(TObject* sender, int errCode)>;

// Messages of the client's hidden window. WParam carries the number of the
// request they belong to: a message left over from an earlier request is
// ignored.
constexpr UINT WM_HTTP_REQUEST_DONE = WM_USER + 1;
constexpr UINT WM_HTTP_SET_READY = WM_USER + 2;
constexpr UINT WM_HTTP_LOGIN = WM_USER + 3;
constexpr UINT WM_HTTP_ABORT = WM_USER + 4;  // Abort called from another thread

class THttpClient : public TComponent {
  KESTR_CLASS(THttpClient, TComponent)
public:
  explicit THttpClient(TComponent* owner);
  ~THttpClient() override;
  void BeforeDestruction() override;
  using TComponent::SetState;

  static void Publish(TPublisher<THttpClient>& p);

  // --- The calls the program makes
  // Synchronous GET / HEAD of URL. Return once the request has ended and
  // OnRequestDone has fired; raise EHttpException for a final status of 400
  // or more other than 401 and 407 (and for a client that is busy). A
  // transfer that failed otherwise returns normally: check StatusCode,
  // RequestDoneError and BodyIncomplete.
  void Get();
  void Head();
  void Post();
  void Put();
  // Ends the current request at once: StatusCode 404, ReasonPhrase
  // "Connection aborted on request", request-done error 3; what arrived of
  // the body stays in ResponseStream. On a ready client it fires
  // OnRequestDone (status 200) at once. From another thread it is posted to
  // the owning thread and ends the request running at the time of the call
  // (nothing when none runs then).
  void Abort();
  // Closes a kept connection (asynchronous; ready again once it is closed).
  void Close();

  // The authentication method chosen beforehand for the server and for the
  // proxy (httpAuthNone by default): credentials go with the first request,
  // and with httpoNoBasicAuth / httpoNoNTLMAuth it is the one method still
  // answered after a 401 or 407.
  uint8_t ServerAuth() const { return serverAuth_; }
  void SetServerAuth(uint8_t method) { serverAuth_ = method; }
  uint8_t ProxyAuth() const { return proxyAuth_; }
  void SetProxyAuth(uint8_t method) { proxyAuth_ = method; }

  // --- Published properties
  const std::string& URL() const { return url_; }
  void SetURL(const std::string& value) { url_ = value; }
  const std::string& LocalAddr() const { return localAddr_; }
  void SetLocalAddr(const std::string& value) { localAddr_ = value; }
  // HTTP proxy host (may carry ":port") and port; an empty Proxy = direct.
  const std::string& Proxy() const { return proxy_; }
  void SetProxy(const std::string& value) { proxy_ = value; }
  const std::string& ProxyPort() const { return proxyPort_; }
  void SetProxyPort(const std::string& value) { proxyPort_ = value; }
  const std::string& Sender() const { return sender_; }
  void SetSender(const std::string& value) { sender_ = value; }
  const std::string& Agent() const { return agent_; }
  void SetAgent(const std::string& value) { agent_ = value; }
  const std::string& Accept() const { return accept_; }
  void SetAccept(const std::string& value) { accept_ = value; }
  const std::string& AcceptLanguage() const { return acceptLanguage_; }
  void SetAcceptLanguage(const std::string& value) { acceptLanguage_ = value; }
  // Sent as "Referer: ".
  const std::string& Reference() const { return reference_; }
  void SetReference(const std::string& value) { reference_ = value; }
  const std::string& Connection() const { return connection_; }
  void SetConnection(const std::string& value) { connection_ = value; }
  const std::string& ProxyConnection() const { return proxyConnection_; }
  void SetProxyConnection(const std::string& value) { proxyConnection_ = value; }
  const std::string& Username() const { return username_; }
  void SetUsername(const std::string& value) { username_ = value; }
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value) { password_ = value; }
  const std::string& ProxyUsername() const { return proxyUsername_; }
  void SetProxyUsername(const std::string& value) { proxyUsername_ = value; }
  const std::string& ProxyPassword() const { return proxyPassword_; }
  void SetProxyPassword(const std::string& value) { proxyPassword_ = value; }
  bool NoCache() const { return noCache_; }
  void SetNoCache(bool value) { noCache_ = value; }
  // A date-time (days since 1899-12-30, local time); 0 = none.
  double ModifiedSince() const { return modifiedSince_; }
  void SetModifiedSince(double value) { modifiedSince_ = value; }
  const std::string& Cookie() const { return cookie_; }
  void SetCookie(const std::string& value) { cookie_ = value; }
  const std::string& ContentTypePost() const { return contentTypePost_; }
  void SetContentTypePost(const std::string& value) { contentTypePost_ = value; }
  // The byte range to ask for ("Range: bytes=Begin-End"); a response's
  // Content-Range overwrites them.
  const std::string& ContentRangeBegin() const { return contentRangeBegin_; }
  void SetContentRangeBegin(const std::string& value) { contentRangeBegin_ = value; }
  const std::string& ContentRangeEnd() const { return contentRangeEnd_; }
  void SetContentRangeEnd(const std::string& value) { contentRangeEnd_ = value; }
  const std::string& AcceptRanges() const { return acceptRanges_; }
  // Set for a client used outside the main thread (also sets the socket's).
  bool MultiThreaded() const { return multiThreaded_; }
  virtual void SetMultiThreaded(bool value);
  // "1.0" (default) or "1.1"; EHttpException "Insupported HTTP version"
  // (code 5) for anything else.
  const std::string& RequestVer() const { return requestVer_; }
  void SetRequestVer(const std::string& value);
  bool FollowRelocation() const { return followRelocation_; }
  void SetFollowRelocation(bool value) { followRelocation_ = value; }
  int LocationChangeMaxCount() const { return locationChangeMaxCount_; }
  void SetLocationChangeMaxCount(int value) { locationChangeMaxCount_ = value; }
  int LocationChangeCurCount() const { return locationChangeCurCount_; }
  // Bytes per second, and the sampling period in milliseconds, of the
  // bandwidth control (with httpoBandwidthControl).
  int BandwidthLimit() const { return bandwidthLimit_; }
  void SetBandwidthLimit(int value) { bandwidthLimit_ = value; }
  int BandwidthSampling() const { return bandwidthSampling_; }
  void SetBandwidthSampling(int value) { bandwidthSampling_ = value; }
  // The most body bytes one receive takes (1 .. kBodyBlockSize; the whole
  // block by default). A caller that paces itself by what arrives keeps its
  // pauses short with smaller reads; it may change this between deliveries.
  // Smaller reads when a connection opens also keep the system's own
  // receive buffer, so that the peer sends no further ahead of the pace.
  int BodyReadSize() const { return bodyReadSize_; }
  void SetBodyReadSize(int value) { bodyReadSize_ = std::clamp(value, 1, kBodyBlockSize); }
  THttpClientOptions Options() const { return options_; }
  void SetOptions(THttpClientOptions value);
  // Time limits in milliseconds (0 = none): for connecting (name lookup,
  // connection and SOCKS tunnel), for the answer's head once the request
  // is sent, and for silence inside the body. When one passes, the request
  // ends as an abort does, with StatusCode 404, a ReasonPhrase naming the
  // limit and RequestDoneError httperrTimeout. Each connection, retry and
  // relocation starts them afresh.
  int ConnectTimeLimit() const { return connectTimeLimit_; }
  void SetConnectTimeLimit(int ms) { connectTimeLimit_ = ms; }
  int HeadTimeLimit() const { return headTimeLimit_; }
  void SetHeadTimeLimit(int ms) { headTimeLimit_ = ms; }
  int SilenceTimeLimit() const { return silenceTimeLimit_; }
  void SetSilenceTimeLimit(int ms) { silenceTimeLimit_ = ms; }
  TNetLogger* NetLogger() const { return netLogger_; }
  void SetNetLogger(TNetLogger* logger);
  // SOCKS settings, handed to the socket before each connection.
  const std::string& SocksServer() const { return socksServer_; }
  void SetSocksServer(const std::string& value) { socksServer_ = value; }
  const std::string& SocksLevel() const { return socksLevel_; }
  void SetSocksLevel(const std::string& value) { socksLevel_ = value; }
  const std::string& SocksPort() const { return socksPort_; }
  void SetSocksPort(const std::string& value) { socksPort_ = value; }
  const std::string& SocksUsercode() const { return socksUsercode_; }
  void SetSocksUsercode(const std::string& value) { socksUsercode_ = value; }
  const std::string& SocksPassword() const { return socksPassword_; }
  void SetSocksPassword(const std::string& value) { socksPassword_ = value; }
  TSocksAuthentication SocksAuthentication() const { return socksAuthentication_; }
  void SetSocksAuthentication(TSocksAuthentication value) { socksAuthentication_ = value; }

  // --- Results and request fields
  int StatusCode() const { return statusCode_; }
  const std::string& ReasonPhrase() const { return reasonPhrase_; }
  // -1 when the response gives none.
  int64_t ContentLength() const { return contentLength_; }
  const std::string& ContentType() const { return contentType_; }
  const std::string& TransferEncoding() const { return transferEncoding_; }
  const std::string& ContentEncoding() const { return contentEncoding_; }
  // "1.0" or "1.1" from the status line.
  const std::string& ResponseVersion() const { return responseVersion_; }
  // Every header line of the last response as received.
  TStringList& ResponseHeaders() { return responseHeaders_; }
  // Where the body goes (not owned; nil = not stored).
  TStream* ResponseStream() const { return responseStream_; }
  void SetResponseStream(TStream* stream) { responseStream_ = stream; }
  // The body of a POST or PUT (not owned).
  TStream* SendStream() const { return sendStream_; }
  void SetSendStream(TStream* stream) { sendStream_ = stream; }
  // URL at the start of a request, then the address after each relocation.
  const std::string& CurrentLocation() const { return currentLocation_; }
  const std::string& DocName() const { return docName_; }
  THttpState State() const { return state_; }
  THttpRequest RequestType() const { return requestType_; }
  // 0, a Windows Sockets error code, or one of the httperr codes above.
  int RequestDoneError() const { return requestDoneError_; }
  // Set when a response body began and did not arrive whole: the
  // connection closed short of its Content-Length or before the last chunk,
  // the request was aborted, or the response was malformed or could not be
  // stored. What did arrive is in ResponseStream.
  bool BodyIncomplete() const { return bodyIncomplete_; }
  // Body bytes received in this request (before decoding), and body bytes
  // sent (POST, PUT).
  int64_t RcvdCount() const { return rcvdCount_; }
  int64_t SentCount() const { return sentCount_; }
  // The values of www-authenticate and proxy-authenticate lines of the last
  // response, in order.
  TStringList& AuthHeaders() { return authHeaders_; }
  TNetSocket* CtrlSocket() const { return ctrlSocket_; }
  THttpCodingHandler* ContentCodingHandler() const { return contentCodingHnd_.get(); }
  HWND Handle() const { return handle_; }

  // --- Events
  TNotifyEvent OnStateChange;
  TNotifyEvent OnSessionConnected;
  TNotifyEvent OnSessionClosed;
  TNotifyEvent OnRequestHeaderBegin;
  TNotifyEvent OnRequestHeaderEnd;
  THttpBeforeHeaderSendEvent OnBeforeHeaderSend;
  THttpCommandEvent OnCommand;
  TNotifyEvent OnHeaderBegin;
  TNotifyEvent OnHeaderEnd;
  TNotifyEvent OnHeaderData;
  THttpCookieEvent OnCookie;
  TNotifyEvent OnDocBegin;
  TNotifyEvent OnDocEnd;
  THttpDataEvent OnDocData;
  TNotifyEvent OnSendBegin;
  THttpDataEvent OnSendData;
  TNotifyEvent OnSendEnd;
  TNotifyEvent OnLocationChange;
  THttpLocationChangeExceeded OnLocationChangeExceeded;
  THttpRequestDone OnRequestDone;
  THttpDataPush OnDataPush;
  TNotifyEvent OnDataPush2;
  TSocksConnected OnSocksConnected;
  TSocksAuthStateEvent OnSocksAuthState;
  TSocksError OnSocksError;
  TNotifyEvent OnSocketError;

  // The size of the head buffer: a response header line must fit in it.
  static constexpr int kHeadBufferSize = 8190;
  // Body bytes are read in blocks of up to this size.
  static constexpr int kBodyBlockSize = 1048576;
  static constexpr int kSendBlockSize = 8193;

protected:
  void Notification(TComponent* component, TOperation operation) override;

  virtual void DebugLog(TLogOption option, const std::string& msg);
  virtual bool CheckLogOptions(TLogOption option);
  virtual void CreateSocket();
  virtual void PrepareSocket();
  virtual void SendRequest(const std::string& method, const std::string& version);
  virtual void ParseHeaderLine(const std::string& line);
  virtual void GetBodyLineNext(const char* data, int len);
  virtual void SendHeaderLine(const std::string& line);
  virtual void Login();
  virtual void CloseSocket();
  virtual void ResetForRequest();
  virtual void StartRelocation();
  // Counts one relocation; past LocationChangeMaxCount the handler of
  // OnLocationChangeExceeded decides whether it goes on (false: it stops).
  bool CountRelocation();
  // Authentication (HttpAuth.cpp).
  virtual void StartAuthNTLM();
  virtual void StartProxyAuthNTLM();
  virtual void StartAuthBasic();
  virtual void StartProxyAuthBasic();
  virtual void SocketDnsLookupDone(TObject* sender, int error);
  // Connects to connectAddr_ (the looked-up address, or the name a SOCKS
  // proxy resolves).
  void OpenConnection();
  // Whether the SOCKS proxy set is given the target's name rather than an
  // address looked up here.
  bool SocksTakesName() const;
  virtual void SessionClosed(TObject* sender, int error);
  virtual void SessionConnected(TObject* sender, int error);
  virtual void SendBodyBlock(TObject* sender, int error);
  virtual void SocketDataAvailable(TObject* sender, int error);
  virtual void FollowLocation(TObject* sender, int error);
  virtual void StartRequest(THttpRequest rq);
  virtual void RunRequestSync(THttpRequest rq);
  virtual void SetState(THttpState newState);
  virtual void TriggerStateChange();
  virtual void TriggerCookie(const std::string& data, bool& accept);
  virtual void TriggerSessionConnected();
  virtual void TriggerSessionClosed();
  virtual void TriggerBeforeHeaderSend(const std::string& method, TStrings* headers);
  virtual void TriggerRequestHeaderBegin();
  virtual void TriggerRequestHeaderEnd();
  virtual void TriggerHeaderBegin();
  virtual void TriggerHeaderEnd();
  virtual void TriggerDocBegin();
  virtual void TriggerDocData(const char* data, int len);
  virtual void TriggerDocEnd();
  virtual void TriggerSendBegin();
  virtual void TriggerSendData(const char* data, int len);
  virtual void TriggerSendEnd();
  virtual void PostRequestDone();
  virtual void WndProc(TMessage& msg);
  virtual void PostSetReady();
  virtual std::string GetDocName() const;

  // --- Authentication (HttpAuth.cpp). At the end of every response
  // (SetState(httpReady)) the states are brought up to date from
  // StatusCode, then the NTLM and, failing that, the Basic step may take
  // the end of the request in hand (return true): either a retry with
  // credentials (`rewind` set: the streams are rewound and the response
  // fields reset first; the step posts WM_HTTP_LOGIN, and the synchronous
  // wait goes on while it is pending) or the end of the request after a
  // refusal (the step posts the request-done message). AuthHeaders() holds
  // the offers of the last response.
  virtual void UpdateAuthStates();
  virtual bool PrepareNTLMAuth(bool& rewind);
  virtual bool PrepareBasicAuth(bool& rewind);
  // A new request: the four states cleared, then what is sent pre-emptively.
  virtual void StartAuthForRequest();
  // A relocation: the server's credentials and authentication state go
  // only to the scheme, host and port they were given for.
  void ServerAuthForLocation();
  // "scheme://host:port" of the current target, in lower case.
  std::string TargetOrigin() const;
  // A retry for the server is about to start: what the proxy took is sent
  // again where the proxy needs it.
  virtual void PrepareAuthRetry();
  // One step of the NTLM or Basic exchange with the server or the proxy.
  void StepNTLM(bool proxy);
  void StepBasic(bool proxy);
  void LogAuthStates(const char* step);
  // The NTLM negotiate message, and the authenticate message for the
  // server or the proxy, Base64-encoded.
  std::string GetNTLMMessage1() const;
  std::string GetNTLMMessage3(bool proxy) const;
  // The "Authorization: " and "Proxy-Authorization: " lines of the head
  // now being composed (empty when none is due).
  virtual std::string AuthorizationLine();
  virtual std::string ProxyAuthorizationLine();
  // Whether a POST or PUT body is held back ("Content-Length: 0") for an
  // NTLM negotiate step.
  virtual bool NegotiateStepUnderWay() const;

  // --- Steps shared by the units of the client
  // Splits the address into target, connect host and port and request path;
  // a fragment ("#...") is no part of any of them.
  void ApplyUrl(const std::string& address);
  // A relocation's new address into CurrentLocation and the request fields.
  // False when it names another scheme than http: the request then ends
  // with 501 and httperrLocationScheme.
  bool ApplyLocation(const std::string& location);
  // Rewinds ResponseStream and SendStream to where the request started.
  void RewindStreams();
  // The head has ended: decides about the body and what comes next.
  void HeaderEnded();
  // A body follows the head: OnDocBegin, and the decoders.
  void StartBody();
  // The body is complete.
  void BodyDone();
  // Ends the request in a failure found in the response itself (code):
  // closes the connection; the request then ends as after any close.
  void ProtocolFailure(int code, const std::string& why);
  // Posts one of the client's messages, tagged with the current request.
  void PostClientMessage(UINT msg);
  // Whether the receive buffer was reset since `generation` was read: a
  // loop over received data sees that a handler ended the request under it.
  bool ReceiveReset(uint32_t generation) const { return generation != rcvGeneration_; }
  void ResetReceiveBuffer();
  void StartBandwidthControl();
  void StopBandwidthTimer();
  void BandwidthTimerTick(TObject* sender);
  void CountReceived(int n);
  void SocketSessionConnected(TObject* sender, int error);
  void SocketError(TObject* sender);
  void SocketBgException(TObject* sender, const std::exception& e, bool& canClose);
  void SocketSocksConnected(TObject* sender, int error);
  void SocketSocksAuthState(TObject* sender, TSocksAuthState authState);
  void SocketSocksError(TObject* sender, int error, const std::string& msg);
  // Hands what the receive buffer holds to the handler of the state.
  void ProcessReceived();
  // Hands received bytes on as if they had just been read.
  void ProcessBytes(const char* data, int len);
  // Removes n bytes from the front of the head buffer.
  void ConsumeReceived(int n);
  void DeliverRequestDone();
  // Closes the connection; what follows a close (SessionClosed or
  // FollowLocation) runs even when the socket had nothing open.
  void CloseConnection();
  // A handler or the response stream raised while the request ran.
  void HandlerFailed(const std::exception& e);
  // Marks the request failed (code) and makes sure it reaches the ready step.
  void FailRequest(int code);
  // The fields of a new cycle for the relocated address.
  void RestartForLocation();
  // Ends the running request at once: StatusCode 404, `reason`, request-done
  // error `code` (Abort and the time limits).
  void EndRequest(int code, const std::string& reason);
  // The time limit that watches the state now: started afresh when the
  // state enters another phase (connecting, waiting for the head, the body).
  enum class TWatchPhase { None, Connect, Head, Body };
  void WatchState();
  void WatchTick();
  std::string StateName(THttpState s) const;

  // Published values
  std::string url_;
  std::string localAddr_ = "0.0.0.0";
  std::string proxy_;
  std::string proxyPort_;
  std::string sender_;
  std::string agent_ = "Mozilla/4.0 (compatible; HttpClient)";
  std::string accept_ = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  std::string acceptLanguage_;
  std::string reference_;
  std::string connection_;
  std::string proxyConnection_;
  std::string username_;
  std::string password_;
  std::string proxyUsername_;
  std::string proxyPassword_;
  bool noCache_ = false;
  double modifiedSince_ = 0;
  std::string cookie_;
  std::string contentTypePost_ = "application/x-www-form-urlencoded";
  std::string contentRangeBegin_;
  std::string contentRangeEnd_;
  std::string acceptRanges_;
  bool multiThreaded_ = false;
  std::string requestVer_ = "1.0";
  bool followRelocation_ = true;
  int locationChangeMaxCount_ = 20;
  int locationChangeCurCount_ = 0;
  int bodyReadSize_ = kBodyBlockSize;
  int bandwidthLimit_ = 10000;
  int bandwidthSampling_ = 1000;
  int connectTimeLimit_ = HttpDefaultTimeLimits.connect;
  int headTimeLimit_ = HttpDefaultTimeLimits.head;
  int silenceTimeLimit_ = HttpDefaultTimeLimits.silence;
  THttpClientOptions options_;
  TNetLogger* netLogger_ = nullptr;
  std::string socksServer_;
  std::string socksLevel_ = "5";
  std::string socksPort_;
  std::string socksUsercode_;
  std::string socksPassword_;
  TSocksAuthentication socksAuthentication_ = socksNoAuthentication;

  // Results
  int statusCode_ = 0;
  std::string reasonPhrase_;
  int64_t contentLength_ = -1;
  std::string contentType_;
  std::string transferEncoding_;
  std::string contentEncoding_;
  std::string responseVersion_;
  TStringList responseHeaders_;
  TStream* responseStream_ = nullptr;
  TStream* sendStream_ = nullptr;
  std::string currentLocation_;
  std::string docName_;
  std::atomic<THttpState> state_{httpReady};
  THttpRequest requestType_ = httpGET;
  int requestDoneError_ = 0;
  bool bodyIncomplete_ = false;

  // The request
  TNetSocket* ctrlSocket_ = nullptr;
  HWND handle_ = nullptr;
  DWORD ownerThread_ = 0;
  std::unique_ptr<THttpCodingHandler> contentCodingHnd_;
  TMemoryStream requestStream_;
  TStringList authHeaders_;
  TTimer* bandwidthTimer_ = nullptr;
  std::string targetHost_;
  std::string targetPort_;
  std::string hostName_;  // connect host: the proxy or the target
  std::string port_;      // connect port
  std::string connectAddr_;  // what the socket connects to: an address, or a name for a SOCKS proxy
  std::string protocol_;
  std::string path_;     // request path: what the request line names
  std::string urlPath_;  // the path of the address (without a proxy's prefix)
  std::string connectedHost_;
  std::string connectedPort_;
  std::string connectedProtocol_;
  std::string currUser_;
  std::string currPassword_;
  // The user and password the current address names itself (may be empty).
  std::string urlUser_;
  std::string urlPassword_;
  // The server credentials of the request and the origin they belong to,
  // and the origin the server's authentication state belongs to.
  std::string credentialsOrigin_;
  std::string credentialsUser_;
  std::string credentialsPassword_;
  std::string serverAuthOrigin_;
  std::string currConnection_;
  std::string currProxyConnection_;
  bool connected_ = false;
  bool closeReq_ = false;
  bool locationFlag_ = false;
  // StartRelocation counted the relocation that FollowLocation carries out.
  bool relocationCounted_ = false;
  bool inHeader_ = false;
  bool sending_ = false;
  bool reusedConnection_ = false;
  bool socketErrorSeen_ = false;
  int socksErrorCode_ = 0;
  std::string socksErrorText_;
  uint32_t sessionClosedCalls_ = 0;
  // A number per request (Get, Head, ...), read by other threads' Abort.
  std::atomic<uint32_t> requestNumber_{0};
  // Messages posted and not yet handled.
  bool loginPending_ = false;
  bool requestDonePending_ = false;
  int64_t rcvdCount_ = 0;
  int64_t sentCount_ = 0;
  int headerLineCount_ = 0;
  int64_t responseStreamStart_ = 0;
  int64_t responseStreamStartSize_ = 0;
  int64_t sendStreamStart_ = 0;

  // Receiving: the head buffer (lines are cut from it) and the body block.
  char rcvdBuffer_[kHeadBufferSize + 1] = {};
  int rcvdCnt_ = 0;
  std::vector<char> bodyBlock_;
  uint32_t rcvGeneration_ = 0;
  // How the line being parsed ended ("\r\n" or "\n").
  std::string lastLineEnd_;
  bool inDataAvailable_ = false;
  // Taken by deliveries nested in a handler, and a close that came then.
  std::string pendingRcvd_;
  bool deferredClose_ = false;
  int deferredCloseError_ = 0;
  // Chunked bodies: 0 size, 1 to the end of the size line, 2 data, 3 to the
  // end of the data line, 4 done.
  int chunkState_ = 0;
  int64_t chunkLength_ = 0;
  int64_t chunkRcvd_ = 0;
  int chunkDigits_ = 0;
  bool docStarted_ = false;
  int64_t docStartPosition_ = 0;
  bool bodyDone_ = false;

  // Time limits: the phase watched and when it started (for the body: when
  // the last byte came; for the head: when the last request byte went).
  TWatchPhase watchPhase_ = TWatchPhase::None;
  DWORD watchStart_ = 0;

  // Bandwidth control
  int64_t bandwidthCount_ = 0;
  int64_t bandwidthMaxCount_ = 0;
  bool bandwidthPaused_ = false;

  // Authentication states: NTLM 0 none, 1 negotiate to send, 3 authenticate
  // to send, 4 done; Basic 0 none, 1 sending credentials, 2 done. Methods:
  // 0 none, 1 Basic, 2 NTLM.
  int authNTLMState_ = 0;
  int proxyAuthNTLMState_ = 0;
  int authBasicState_ = 0;
  int proxyAuthBasicState_ = 0;
  uint8_t serverAuth_ = 0;
  uint8_t proxyAuth_ = 0;
  TNTLM_Msg2_Info authNTLMInfo_;
  TNTLM_Msg2_Info proxyAuthNTLMInfo_;
};
