// Fetches of a whole response body as narrow text, plain or through the
// proxy settings in force, and ParseHttpClient: the parse fetch in progress,
// which the parse-progress dialog's cancel aborts.
//
// A text answer (a page, a service reply, the update text) is bounded: at
// most TextAnswerLimit bytes are kept, and one fetch takes at most
// TextFetchTimeLimitMs whatever the server does.
#pragma once

#include <concepts>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The most bytes of a text answer: reading stops there, and an answer whose
// head says it is longer, or that it is audio or video, is not read at all.
inline constexpr int64_t TextAnswerLimit = 4 * 1024 * 1024;
// The longest one text fetch takes (relocations included).
inline constexpr int TextFetchTimeLimitMs = 60000;

// The agents sent when the caller passes none.
inline constexpr char HttpGetTextAgent[] = "Mozilla/5.0 (Windows NT 6.1;rv:19.0.1) Gecko/20100101 Firefox/19.0.1";
inline constexpr char HttpGetTextViaProxyAgent[] =
    "Mozilla/5.0 (Windows NT 6.1;rv:10.0.1) Gecko/20100101 Firefox/10.0.1";

// Why a text answer could not be had.
enum class TTextFailure {
  None,        // the answer came whole, with status 200 or 206
  Failed,      // failed, without telling why
  BadAddress,  // not an address that can be fetched
  Scheme,      // a scheme other than http, also one a relocation names
  TooLarge,    // longer than TextAnswerLimit, or said to be
  Media,       // the head says audio or video
  TimedOut,    // a time limit passed
  Lookup,      // the host name could not be looked up now
  NoSuchHost,  // the resolver said the host name does not exist
  Connect,     // the connection was refused or failed
  Status,      // an answer with another status
  Broken,      // cut short or malformed
  Aborted,     // cancelled
};

struct TTextFetchResult {
  TTextFailure failure = TTextFailure::None;
  int status = 0;      // the answer's status, when one came
  std::string reason;  // what the client or the server said (narrow)
  // The proxy ("host:port") a fetch that failed on its way went through;
  // empty for a direct one.
  std::string proxy;

  TTextFetchResult() = default;
  TTextFetchResult(TTextFailure f, int statusCode = 0, std::string why = {})
      : failure(f), status(statusCode), reason(std::move(why))
  {
  }
  // A fetch that only tells success from failure.
  template <std::same_as<bool> B>
  TTextFetchResult(B ok) : failure(ok ? TTextFailure::None : TTextFailure::Failed)
  {
  }
  bool Ok() const { return failure == TTextFailure::None; }
  // Fetching the same address again cannot give a usable answer.
  bool Final() const;
  // The address names nothing: the server said it holds nothing (404) or
  // no longer does (410), or the resolver said its host does not exist.
  // An answer that a retry a second later only repeats.
  bool Gone() const;
  // Asking again, now or a second later, cannot change the answer.
  bool Settled() const { return Final() || Gone(); }
};

// Which failure it was, as a short text for the message log and the boxes:
// one line, whatever the server said (a failure on the way through a proxy
// names the proxy).
std::wstring DescribeTextFailure(const TTextFetchResult& result);

class THttpClient;
struct TProxyPlan;

// Why a client's request ended as it did, as the fetches here tell it: its
// error, its answer's status, or a failure on the way through the proxy the
// plan names. `early`: how the caller's own watch ended the request, if it
// did (it wins).
TTextFetchResult RequestOutcome(const THttpClient& client, const TProxyPlan& plan, const TTextFetchResult& early = {});

// Whether a fetch is the parse fetch the parse-progress dialog may abort.
enum class TFetchKind { Plain, Parse };

struct TTextFetch {
  std::string agent;  // empty: the road's default agent
  bool viaProxy = false;
  TFetchKind kind = TFetchKind::Plain;
  int timeLimitMs = TextFetchTimeLimitMs;
};

// GET of url as `how` says. On success text holds the body up to its first
// zero byte. A complete answer with another status the client does not
// raise (below 400, 401, 407) also sets text. Any other failure leaves text
// as it was. An address that can never be fetched fails at once, without a
// connection. Never raises.
TTextFetchResult FetchTextAnswer(const std::string& url, std::string& text, const TTextFetch& how);

// GET of url (relocations followed, no proxy, the bounds above). True when
// the status is 200 or 206 and the body arrived whole; text then holds the body up to its
// first zero byte. A complete answer with another status the client does not
// raise (below 400, 401, 407) also sets text and gives false. A connection
// failure, a raised status (404...) or a body cut short gives false and
// leaves text as it was. Never raises.
bool HttpGetText(const std::string& url, std::string& text, const std::string& agent = {});

// HttpGetText through the proxy settings in force, with its own default
// agent. On the main thread the wait keeps running the application's
// messages (the windows stay alive); elsewhere it serves only the client's
// own. A Parse fetch is ParseHttpClient while it runs.
bool HttpGetTextViaProxy(const std::string& url, std::string& text, const std::string& agent = {},
                         TFetchKind kind = TFetchKind::Plain);

class TTextFetchClient;

// The parse fetch in progress, if any (the one started last when several
// run). Only parse fetches are registered, and a client leaves the register
// before it is freed, so Abort never reaches a client that is gone.
class TParseHttpClient {
public:
  // Ends the parse fetch in progress: the abort is queued to the thread
  // that runs the fetch and carried out there (a fetch still starting is
  // ended as soon as it has begun). False when no parse fetch runs; nothing
  // happens to a fetch that has returned.
  bool Abort();
  // Whether a parse fetch is running.
  bool Busy();

private:
  friend class TParseFetchRegistration;
  std::mutex lock_;
  std::vector<TTextFetchClient*> clients_;  // in the order they started
};

extern TParseHttpClient ParseHttpClient;
