#include "engine/HttpText.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/ProxyBlock.h"
#include "net/HttpClient.h"
#include "platform/Threads.h"

TParseHttpClient ParseHttpClient;

// A client whose request may be ended from any thread, also while it is
// still starting: the abort always travels as a message to the client's own
// window, so the client is only ever aborted on the thread that owns it.
class TTextFetchClient : public THttpClient {
public:
  TTextFetchClient() : THttpClient(nullptr) {}

  // Any thread.
  void RequestAbort()
  {
    abortRequested_ = true;
    if (state_ != httpReady) PostMessageW(Handle(), WM_HTTP_ABORT, requestNumber_.load(), 0);
  }
  bool AbortRequested() const { return abortRequested_; }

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

private:
  std::atomic<bool> abortRequested_{false};
  uint32_t abortPostedFor_ = 0;  // owning thread only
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

namespace {

bool FetchText(const std::string& url, std::string& text, const std::string& agent, bool viaProxy, TFetchKind kind)
{
  try {
    TTextFetchClient client;
    TMemoryStream body;
    // Off the main thread the wait serves only the client's own messages;
    // a proxied fetch on the main thread keeps the windows running.
    client.SetMultiThreaded(viaProxy ? !IsMainThread() : true);
    client.SetResponseStream(&body);
    client.SetFollowRelocation(true);
    client.SetAgent(!agent.empty() ? agent : viaProxy ? HttpGetTextViaProxyAgent : HttpGetTextAgent);
    if (viaProxy) ApplyProxyBlock(client);
    client.SetURL(url);

    TParseFetchRegistration registration(kind == TFetchKind::Parse ? &client : nullptr);
    client.Get();
    // A transfer that did not end cleanly (connection lost, body cut short,
    // aborted) has nothing trustworthy to give.
    if (client.RequestDoneError() != 0 || client.BodyIncomplete()) return false;

    const char* bytes = static_cast<const char*>(body.Memory());
    const size_t size = bytes ? static_cast<size_t>(body.Size()) : 0;
    text.assign(bytes ? bytes : "", size ? strnlen(bytes, size) : 0);
    return client.StatusCode() == 200 || client.StatusCode() == 206;
  } catch (...) {
    // A connection failure or a status the client raises: text stays.
    return false;
  }
}

}  // namespace

bool HttpGetText(const std::string& url, std::string& text, const std::string& agent)
{
  return FetchText(url, text, agent, false, TFetchKind::Plain);
}

bool HttpGetTextViaProxy(const std::string& url, std::string& text, const std::string& agent, TFetchKind kind)
{
  return FetchText(url, text, agent, true, kind);
}
