#include "engine/HttpText.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/ByteSize.h"
#include "engine/ProxyBlock.h"
#include "net/HttpClient.h"
#include "net/NetSocketErrors.h"
#include "net/NetUrl.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

TParseHttpClient ParseHttpClient;

// A client whose request may be ended from any thread, also while it is
// still starting: the abort always travels as a message to the client's own
// window, so the client is only ever aborted on the thread that owns it.
// It also ends its request when the answer is no text it may keep (too
// long, or media) and when the fetch's time is up.
class TTextFetchClient : public THttpClient {
public:
  TTextFetchClient() : THttpClient(nullptr) {}
  ~TTextFetchClient() override { KillTimer(Handle(), kFetchTimer); }

  // Any thread.
  void RequestAbort()
  {
    abortRequested_ = true;
    if (state_ != httpReady) PostMessageW(Handle(), WM_HTTP_ABORT, requestNumber_.load(), 0);
  }
  bool AbortRequested() const { return abortRequested_; }

  // The whole fetch ends after `ms` (0: no limit of its own).
  void LimitTime(int ms)
  {
    timeLimitMs_ = ms;
    if (ms > 0) SetTimer(Handle(), kFetchTimer, static_cast<UINT>(ms), nullptr);
  }
  int TimeLimit() const { return timeLimitMs_; }
  bool TimeUp() const { return timeUp_; }
  // Set when the answer was refused for its length or its type.
  const TTextFetchResult& Refused() const { return refused_; }

  // Where the body goes: keeps TextAnswerLimit bytes, and notes more.
  class TBody : public TMemoryStream {
  public:
    int64_t Write(const void* buffer, int64_t count) override
    {
      const int64_t room = std::max<int64_t>(0, TextAnswerLimit - Position());
      if (count > room) overflow_ = true;
      TMemoryStream::Write(buffer, std::min(count, room));
      return count;
    }
    bool Overflow() const { return overflow_; }

  private:
    bool overflow_ = false;
  };
  TBody body;

protected:
  void TriggerStateChange() override
  {
    THttpClient::TriggerStateChange();
    // Asked for before the request had left the ready state: RequestAbort
    // did not post then, so the request ends itself as soon as it runs.
    const THttpState s = state_;
    const uint32_t number = requestNumber_.load();
    if (abortRequested_ && s != httpReady && s != httpAborting && abortPostedFor_ != number) {
      abortPostedFor_ = number;
      PostMessageW(Handle(), WM_HTTP_ABORT, number, 0);
    }
  }

  // The head is all there is to judge by before the body is read.
  void TriggerDocBegin() override
  {
    THttpClient::TriggerDocBegin();
    if (state_ != httpWaitingBody) return;
    if (IsMediaType(ContentType()))
      Refuse(TTextFailure::Media, ContentType());
    else if (ContentLength() > TextAnswerLimit)
      Refuse(TTextFailure::TooLarge, "Content-Length " + std::to_string(ContentLength()));
  }

  void TriggerDocData(const char* data, int len) override
  {
    THttpClient::TriggerDocData(data, len);
    if (body.Overflow() && state_ == httpWaitingBody)
      Refuse(TTextFailure::TooLarge, "more than " + std::to_string(TextAnswerLimit) + " bytes");
  }

  void WndProc(TMessage& msg) override
  {
    if (msg.Msg != WM_TIMER || msg.WParam != kFetchTimer) return THttpClient::WndProc(msg);
    KillTimer(Handle(), kFetchTimer);
    if (state_ == httpReady && !loginPending_) return;
    timeUp_ = true;
    try {
      EndRequest(httperrTimeout, "Fetch time limit passed");
    } catch (const std::exception& e) {
      HandlerFailed(e);
    }
  }

private:
  // Not the client's own time-limit timer.
  static constexpr UINT_PTR kFetchTimer = 0x7478;

  // Audio or video. A binary stream is not taken for media: it is what
  // many servers say of any file they have no type for, text included.
  static bool IsMediaType(const std::string& type)
  {
    const std::string bare = Trim(type.substr(0, type.find(';')));
    return bare.rfind("audio/", 0) == 0 || bare.rfind("video/", 0) == 0;
  }

  void Refuse(TTextFailure failure, const std::string& why)
  {
    refused_ = TTextFetchResult(failure, StatusCode(), why);
    EndRequest(httperrAborted, "Answer refused: " + why);
  }

  std::atomic<bool> abortRequested_{false};
  uint32_t abortPostedFor_ = 0;  // owning thread only
  int timeLimitMs_ = 0;
  bool timeUp_ = false;
  TTextFetchResult refused_;
};

// Enters a parse fetch's client in ParseHttpClient for its lifetime (it
// leaves before the client is freed); does nothing for other fetches.
class TParseFetchRegistration {
public:
  explicit TParseFetchRegistration(TTextFetchClient* client) : client_(client)
  {
    if (!client_) return;
    std::lock_guard guard(ParseHttpClient.lock_);
    ParseHttpClient.clients_.push_back(client_);
  }
  ~TParseFetchRegistration()
  {
    if (!client_) return;
    std::lock_guard guard(ParseHttpClient.lock_);
    auto& list = ParseHttpClient.clients_;
    list.erase(std::remove(list.begin(), list.end(), client_), list.end());
  }
  TParseFetchRegistration(const TParseFetchRegistration&) = delete;
  TParseFetchRegistration& operator=(const TParseFetchRegistration&) = delete;

private:
  TTextFetchClient* client_;
};

bool TParseHttpClient::Abort()
{
  std::lock_guard guard(lock_);
  if (clients_.empty()) return false;
  // Only posts: the client cannot be freed while the lock is held.
  clients_.back()->RequestAbort();
  return true;
}

bool TParseHttpClient::Busy()
{
  std::lock_guard guard(lock_);
  return !clients_.empty();
}

bool TTextFetchResult::Final() const
{
  return failure == TTextFailure::BadAddress || failure == TTextFailure::Scheme ||
         failure == TTextFailure::TooLarge || failure == TTextFailure::Media;
}

bool TTextFetchResult::Gone() const
{
  return (failure == TTextFailure::Status && (status == 404 || status == 410)) || failure == TTextFailure::NoSuchHost;
}

namespace {

std::wstring DescribeWithoutProxy(const TTextFetchResult& result)
{
  // What a server said is shown, but never at length.
  const std::wstring said = StringToWide(result.reason.substr(0, 200), 936);
  const std::wstring detail = said.empty() ? L"" : L" (" + said + L")";
  // A refused answer that was no success besides.
  const std::wstring status =
      result.status && result.status != 200 && result.status != 206 ? L", HTTP " + std::to_wstring(result.status) : L"";
  switch (result.failure) {
    case TTextFailure::None:
      return L"成功";
    case TTextFailure::Failed:
      return L"读取失败";
    case TTextFailure::BadAddress:
      return L"地址格式不正确" + detail;
    case TTextFailure::Scheme:
      return L"不支持的协议" + detail;
    case TTextFailure::TooLarge:
      return L"回应太大, 超过" + StringToWide(FormatByteSize(TextAnswerLimit, '.'), 936) + status + detail;
    case TTextFailure::Media:
      return L"回应是媒体文件, 不是网页" + status + detail;
    case TTextFailure::TimedOut:
      return L"超时" + detail;
    case TTextFailure::Lookup:
      return L"无法解析主机名" + detail;
    case TTextFailure::NoSuchHost:
      return L"主机名不存在" + detail;
    case TTextFailure::Connect:
      return L"无法连接服务器" + detail;
    case TTextFailure::Status:
      return L"HTTP " + std::to_wstring(result.status) + detail;
    case TTextFailure::Broken:
      return L"回应不完整或格式错误" + detail;
    case TTextFailure::Aborted:
      return L"已取消";
  }
  return L"读取失败";
}

// A failure on the way: with a proxy in force the way was through it, and
// the lookup and the connection that failed were the proxy's.
std::wstring DescribeThroughProxy(const TTextFetchResult& result)
{
  const std::wstring proxy = L"代理服务器 " + StringToWide(result.proxy.substr(0, 300), 936);
  const std::wstring said = StringToWide(result.reason.substr(0, 200), 936);
  const std::wstring detail = said.empty() ? L"" : L" (" + said + L")";
  switch (result.failure) {
    case TTextFailure::Lookup:
      return L"无法解析" + proxy + L" 的主机名" + detail;
    case TTextFailure::NoSuchHost:
      return proxy + L" 的主机名不存在";  // the name is the proxy's own
    case TTextFailure::Connect:
      return L"无法通过" + proxy + L" 连接" + detail;
    case TTextFailure::TimedOut:
      return L"超时" + detail + L", 经" + proxy;
    default:
      return DescribeWithoutProxy(result);
  }
}

}  // namespace

std::wstring DescribeTextFailure(const TTextFetchResult& result)
{
  // A server's words never start a line of their own in a box or the log.
  return ControlsAsBlanks(result.proxy.empty() ? DescribeWithoutProxy(result) : DescribeThroughProxy(result));
}

namespace {

bool IsHostChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// An address that no request can ever get an answer for: the failure, or
// None when it may be fetched.
TTextFetchResult CheckAddress(const std::string& url)
{
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return {TTextFailure::BadAddress, 0, "blank or control character"};
  // "htp:/x" as well as "ftp://x": a scheme the client does not speak.
  const std::string scheme = AddressScheme(url);
  if (!scheme.empty() && scheme != "http") return {TTextFailure::Scheme, 0, scheme};
  std::string proto, user, pass, host, port, path;
  SplitUrl(url, proto, user, pass, host, port, path);
  if (!proto.empty() && proto != "http") return {TTextFailure::Scheme, 0, proto};
  if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar))
    return {TTextFailure::BadAddress, 0, "host \"" + host + "\""};
  int number = 0;
  if (!port.empty() && (port.size() > 5 || !TryStrToInt(port, number) || number < 1 || number > 65535))
    return {TTextFailure::BadAddress, 0, "port \"" + port + "\""};
  return {};
}

// The host part of an address.
std::string HostOf(const std::string& url)
{
  std::string proto, user, pass, host, port, path;
  SplitUrl(url, proto, user, pass, host, port, path);
  return host;
}

// Windows Sockets' name lookup errors: no such host, try again, no
// recovery, no address for the name.
constexpr int LookupErrorFirst = 11001, HostNotFound = 11001, NoAddressForName = 11004, LookupErrorLast = 11004;

// Why a name lookup failed. An answer saying the name does not exist (or
// has no address) is the resolver's last word; any other may change.
TTextFetchResult LookupOutcome(int error, const std::string& name)
{
  if (error == HostNotFound || error == NoAddressForName) return {TTextFailure::NoSuchHost, 0, name};
  return {TTextFailure::Lookup, 0, name + " - " + NetSocketErrorDesc(error)};
}

// How a text fetch's own watch ended the request, if it did: the answer
// refused, the fetch aborted or out of time.
TTextFetchResult WatchOutcome(const TTextFetchClient& client)
{
  if (client.Refused().failure != TTextFailure::None) return client.Refused();
  if (client.AbortRequested()) return TTextFailure::Aborted;
  if (client.TimeUp()) return {TTextFailure::TimedOut, 0, Format("%g s", client.TimeLimit() / 1000.0)};
  return {};
}

// Why the client's request failed, from what it left behind (`early`: how
// the caller's watch ended it, if it did). `proxy` is the proxy the request
// went through ("host:port"), whose name was the one looked up; empty for
// none.
TTextFetchResult Failure(const THttpClient& client, const TTextFetchResult& early, const std::string& proxy,
                         const std::string& proxyHost)
{
  if (!early.Ok()) return early;
  const int error = client.RequestDoneError();
  const std::string& reason = client.ReasonPhrase();
  switch (error) {
    case httperrNoError:
      break;
    case httperrTimeout:
      return {TTextFailure::TimedOut, 0, reason};
    case httperrAborted:
      return TTextFailure::Aborted;
    case httperrLocationScheme:
      return {TTextFailure::Scheme, client.StatusCode(), reason};
    case httperrBodyIncomplete:
    case httperrProtocol:
    case httperrHandlerFailed:
      return {TTextFailure::Broken, client.StatusCode(), reason};
    default:
      if (error >= LookupErrorFirst && error <= LookupErrorLast)
        return LookupOutcome(error, proxy.empty() ? HostOf(client.CurrentLocation()) : proxyHost);
      return {TTextFailure::Connect, 0, reason};
  }
  if (client.BodyIncomplete()) return {TTextFailure::Broken, client.StatusCode(), reason};
  if (client.StatusCode() == 200 || client.StatusCode() == 206) return {};
  return {TTextFailure::Status, client.StatusCode(), reason};
}

}  // namespace

TTextFetchResult RequestOutcome(const THttpClient& client, const TProxyPlan& plan, const TTextFetchResult& early)
{
  if (plan.route == TProxyRoute::Direct) return Failure(client, early, {}, {});
  const std::string proxy = plan.host + ":" + plan.port;
  // The name the client looked up for an HTTP proxy given as an address.
  const std::string proxyHost = plan.route == TProxyRoute::HttpProxy ? HostOf(plan.host) : plan.host;
  TTextFetchResult result = Failure(client, early, proxy, proxyHost.empty() ? plan.host : proxyHost);
  // Only a failure on the way there is the proxy's.
  if (result.failure == TTextFailure::Lookup || result.failure == TTextFailure::NoSuchHost ||
      result.failure == TTextFailure::Connect || result.failure == TTextFailure::TimedOut)
    result.proxy = proxy;
  return result;
}

TTextFetchResult FetchTextAnswer(const std::string& url, std::string& text, const TTextFetch& how)
{
  try {
    TTextFetchResult check = CheckAddress(url);
    if (!check.Ok()) return check;

    TTextFetchClient client;
    // Off the main thread the wait serves only the client's own messages;
    // a proxied fetch on the main thread keeps the windows running.
    client.SetMultiThreaded(how.viaProxy ? !IsMainThread() : true);
    client.SetResponseStream(&client.body);
    client.SetFollowRelocation(true);
    client.SetAgent(!how.agent.empty() ? how.agent : how.viaProxy ? HttpGetTextViaProxyAgent : HttpGetTextAgent);
    // The settings as they stand now, for the request and for what a failure says.
    const TProxySettings settings = ProxySettingsInForce();
    const TProxyPlan plan = how.viaProxy ? PlanProxyBlock(settings) : TProxyPlan();
    if (how.viaProxy) ApplyProxyBlock(client, settings);
    client.SetURL(url);

    TParseFetchRegistration registration(how.kind == TFetchKind::Parse ? &client : nullptr);
    client.LimitTime(how.timeLimitMs);
    bool raised = false;
    try {
      client.Get();
    } catch (const EHttpException&) {
      // A status the client raises (404...), or a failure it reports so.
      raised = true;
    }
    const TTextFetchResult outcome = RequestOutcome(client, plan, WatchOutcome(client));
    // A transfer that did not end cleanly (connection lost, body cut short,
    // refused, aborted) has nothing trustworthy to give.
    if (raised || !(outcome.Ok() || outcome.failure == TTextFailure::Status)) return outcome;

    const char* bytes = static_cast<const char*>(client.body.Memory());
    const size_t size = bytes ? static_cast<size_t>(client.body.Size()) : 0;
    text.assign(bytes ? bytes : "", size ? strnlen(bytes, size) : 0);
    return outcome;
  } catch (...) {
    // Nothing else is expected: text stays.
    return TTextFailure::Failed;
  }
}

bool HttpGetText(const std::string& url, std::string& text, const std::string& agent)
{
  return FetchTextAnswer(url, text, {agent, false, TFetchKind::Plain}).Ok();
}

bool HttpGetTextViaProxy(const std::string& url, std::string& text, const std::string& agent, TFetchKind kind)
{
  return FetchTextAnswer(url, text, {agent, true, kind}).Ok();
}
