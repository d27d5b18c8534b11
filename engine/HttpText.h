// Fetches of a whole response body as narrow text, plain or through the
// proxy settings in force, and ParseHttpClient: the parse fetch in progress,
// which the parse-progress dialog's cancel aborts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// The agents sent when the caller passes none.
inline constexpr char HttpGetTextAgent[] = "Mozilla/5.0 (Windows NT 6.1;rv:19.0.1) Gecko/20100101 Firefox/19.0.1";
inline constexpr char HttpGetTextViaProxyAgent[] =
    "Mozilla/5.0 (Windows NT 6.1;rv:10.0.1) Gecko/20100101 Firefox/10.0.1";

// GET of url (relocations followed, no proxy). True when the status is 200
// or 206 and the body arrived whole; text then holds the body up to its
// first zero byte. A complete answer with another status the client does not
// raise (below 400, 401, 407) also sets text and gives false. A connection
// failure, a raised status (404...) or a body cut short gives false and
// leaves text as it was. Never raises.
bool HttpGetText(const std::string& url, std::string& text, const std::string& agent = {});

// Whether a fetch is the parse fetch the parse-progress dialog may abort.
enum class TFetchKind { Plain, Parse };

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
