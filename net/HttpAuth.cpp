// THttpClient: authentication after a 401 (server) or 407 (proxy) with the
// Basic scheme or the NTLM (version 1) handshake, for the server and for an
// HTTP proxy independently.
//
// At the end of every response (SetState(httpReady)) the four states are
// brought up to date from StatusCode; then NTLM and, failing that, Basic may
// start a retry with credentials. NTLM is bound to one connection: the
// negotiate and authenticate messages ask the peer to keep it open
// ("Keep-alive"), and the retry goes out over the connection still open.
// Credentials refused once end the request with the 401 or 407 response.
#include <cstdio>

#include "net/HttpClient.h"
#include "net/MimeUtil.h"
#include "net/NetSocketAddress.h"
#include "platform/SysUtils.h"

namespace {

// The last offer whose scheme begins with `scheme` (any case), or -1.
int FindOffer(TStringList& offers, std::string_view scheme)
{
  for (int i = offers.Count() - 1; i >= 0; --i) {
    const std::string& offer = offers[i];
    if (offer.size() >= scheme.size() && SameText(std::string_view(offer).substr(0, scheme.size()), scheme)) return i;
  }
  return -1;
}

// The Base64 challenge of an NTLM offer ("NTLM <base64>").
std::string ChallengeOf(const std::string& offer)
{
  return offer.size() > 5 ? Trim(offer.substr(5)) : std::string();
}

// Bookkeeping of one party: credentials sent in state `sent` were taken
// when the response is not the party's refusal (state `done`); taken ones
// are forgotten at the party's next refusal.
void UpdateParty(int& state, int sent, int done, bool refused)
{
  if (state == sent && !refused)
    state = done;
  else if (state == done && refused)
    state = 0;
}

}  // namespace

void THttpClient::StartAuthForRequest()
{
  authNTLMState_ = 0;
  proxyAuthNTLMState_ = 0;
  authBasicState_ = 0;
  proxyAuthBasicState_ = 0;
  // A method chosen beforehand sends the credentials with the first request.
  // Proxy credentials only ever go to a proxy.
  if (!proxy_.empty() && !proxyUsername_.empty() && !proxyPassword_.empty()) {
    if (proxyAuth_ == httpAuthNtlm) {
      proxyAuthNTLMState_ = 1;
      if (requestVer_ == "1.0") currProxyConnection_ = "Keep-alive";
    } else if (proxyAuth_ == httpAuthBasic) {
      proxyAuthBasicState_ = 1;
    }
  }
  if (!currUser_.empty() && !currPassword_.empty()) {
    if (serverAuth_ == httpAuthNtlm) {
      authNTLMState_ = 1;
      if (requestVer_ == "1.0") currConnection_ = "Keep-alive";
    } else if (serverAuth_ == httpAuthBasic) {
      authBasicState_ = 1;
    }
  }
}

std::string THttpClient::TargetOrigin() const
{
  return LowerCase(protocol_) + "://" + LowerCase(targetHost_) + ":" + targetPort_;
}

void THttpClient::ServerAuthForLocation()
{
  const std::string origin = TargetOrigin();
  // Credentials and a handshake under way for one server are nothing to
  // another: it never sees them, not even when it asks.
  if (origin != serverAuthOrigin_) {
    authNTLMState_ = 0;
    authBasicState_ = 0;
    serverAuthOrigin_ = origin;
  }
  if (!urlUser_.empty()) {
    currUser_ = urlUser_;  // the new address names its own
    currPassword_ = urlPassword_;
  } else if (origin == credentialsOrigin_) {
    currUser_ = credentialsUser_;
    currPassword_ = credentialsPassword_;
  } else {
    currUser_.clear();
    currPassword_.clear();
  }
}

void THttpClient::UpdateAuthStates()
{
  const int status = statusCode_;
  // A 407 says nothing of the server: its credentials stay where they were.
  if (status != 407) {
    UpdateParty(authNTLMState_, 3, 4, status == 401);
    UpdateParty(authBasicState_, 1, 2, status == 401);
  }
  UpdateParty(proxyAuthNTLMState_, 3, 4, status == 407);
  UpdateParty(proxyAuthBasicState_, 1, 2, status == 407);
}

void THttpClient::LogAuthStates(const char* step)
{
  if (!CheckLogOptions(loProtSpecInfo)) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s end, FStatusCode = %d FProxyAuthNTLMState=%d FAuthNTLMState=%d", step,
                statusCode_, proxyAuthNTLMState_, authNTLMState_);
  DebugLog(loProtSpecInfo, text);
}

bool THttpClient::PrepareNTLMAuth(bool& rewind)
{
  rewind = false;
  LogAuthStates("PrepareNTLMAuth");
  bool handled = false;
  const bool noNtlm = options_.Contains(httpoNoNTLMAuth);
  if (statusCode_ == 401 && (!noNtlm || serverAuth_ == httpAuthNtlm)) {
    if (authHeaders_.Count() > 0 && authBasicState_ == 0 && !currUser_.empty() && !currPassword_.empty() &&
        FindOffer(authHeaders_, "NTLM") >= 0) {
      StartAuthNTLM();
      handled = true;
      rewind = authNTLMState_ == 1 || authNTLMState_ == 3;
    }
  } else if (statusCode_ == 407 && (!noNtlm || proxyAuth_ == httpAuthNtlm)) {
    if (authHeaders_.Count() > 0 && proxyAuthBasicState_ == 0 && !proxyUsername_.empty() &&
        !proxyPassword_.empty() && FindOffer(authHeaders_, "NTLM") >= 0) {
      StartProxyAuthNTLM();
      handled = true;
      rewind = proxyAuthNTLMState_ == 1 || proxyAuthNTLMState_ == 3;
    }
  }
  LogAuthStates("PrepareNTLMAuth");
  return handled;
}

bool THttpClient::PrepareBasicAuth(bool& rewind)
{
  rewind = false;
  const bool noBasic = options_.Contains(httpoNoBasicAuth);
  if (statusCode_ == 401 && (!noBasic || serverAuth_ == httpAuthBasic)) {
    if (authHeaders_.Count() > 0 && authNTLMState_ == 0 && !currUser_.empty() && !currPassword_.empty() &&
        FindOffer(authHeaders_, "Basic") >= 0) {
      StartAuthBasic();
      rewind = authBasicState_ == 1;
      return true;
    }
  } else if (statusCode_ == 407 && (!noBasic || proxyAuth_ == httpAuthBasic)) {
    if (authHeaders_.Count() > 0 && proxyAuthNTLMState_ == 0 && !proxyUsername_.empty() &&
        !proxyPassword_.empty() && FindOffer(authHeaders_, "Basic") >= 0) {
      StartProxyAuthBasic();
      rewind = proxyAuthBasicState_ == 1;
      return true;
    }
  }
  return false;
}

// One NTLM step for the server (proxy false) or the proxy.
void THttpClient::StepNTLM(bool proxy)
{
  int& state = proxy ? proxyAuthNTLMState_ : authNTLMState_;
  switch (state) {
    case 0: {
      DebugLog(loProtSpecInfo, proxy ? "Starting Proxy NTLM authentication" : "Starting NTLM authentication");
      state = 1;
      (proxy ? proxyAuthBasicState_ : authBasicState_) = 0;
      // The three messages need one connection: ask the peer to hold it.
      if (requestVer_ == "1.0" || responseVersion_ != "1.1") (proxy ? currProxyConnection_ : currConnection_) = "Keep-alive";
      PostClientMessage(WM_HTTP_LOGIN);
      return;
    }
    case 1: {
      int at = FindOffer(authHeaders_, "NTLM");
      TNTLM_Msg2_Info info = NtlmParseMessage2(at >= 0 ? ChallengeOf(authHeaders_[at]) : std::string());
      if (!info.Valid) {
        // No usable challenge: answering one made up would give the peer
        // hashes of the password for nothing. The request ends as it is.
        DebugLog(loProtSpecErr, proxy ? "No valid proxy NTLM challenge" : "No valid NTLM challenge");
        authHeaders_.Clear();
        state = 0;
        PostRequestDone();
        return;
      }
      (proxy ? proxyAuthNTLMInfo_ : authNTLMInfo_) = info;
      state = 3;
      PostClientMessage(WM_HTTP_LOGIN);
      return;
    }
    case 3:
      // The credentials were refused: the request ends with this response.
      authHeaders_.Clear();
      state = 0;
      PostRequestDone();
      return;
    default:
      throw EHttpException(proxy ? "Unexpected ProxyAuthNTLMState" : "Unexpected AuthNTLMState",
                           httperrInvalidAuthState);
  }
}

void THttpClient::StepBasic(bool proxy)
{
  int& state = proxy ? proxyAuthBasicState_ : authBasicState_;
  switch (state) {
    case 0:
      DebugLog(loProtSpecInfo, proxy ? "Starting Proxy Basic authentication" : "Starting Basic authentication");
      state = 1;
      (proxy ? proxyAuthNTLMState_ : authNTLMState_) = 0;
      PostClientMessage(WM_HTTP_LOGIN);
      return;
    case 1:
      // Refused.
      authHeaders_.Clear();
      state = 0;
      PostRequestDone();
      return;
    default:
      throw EHttpException(proxy ? "Unexpected ProxyAuthBasicState" : "Unexpected AuthBasicState",
                           httperrInvalidAuthState);
  }
}

void THttpClient::StartAuthNTLM()
{
  StepNTLM(false);
}

void THttpClient::StartProxyAuthNTLM()
{
  StepNTLM(true);
}

void THttpClient::StartAuthBasic()
{
  StepBasic(false);
}

void THttpClient::StartProxyAuthBasic()
{
  StepBasic(true);
}

void THttpClient::PrepareAuthRetry()
{
  if (statusCode_ != 401) return;
  // The server asks next; what the proxy took must reach it again.
  if (closeReq_) {
    // A new connection: the proxy's NTLM handshake starts over on it.
    if (proxyAuthNTLMState_ == 4) proxyAuthNTLMState_ = 1;
  } else if (proxyAuthNTLMState_ == 1 || proxyAuthNTLMState_ == 3) {
    proxyAuthNTLMState_ = 0;
  }
  // Basic credentials hold for one request only, whatever the connection.
  if (proxyAuthBasicState_ == 2) proxyAuthBasicState_ = 1;
}

bool THttpClient::NegotiateStepUnderWay() const
{
  return authNTLMState_ == 1 || proxyAuthNTLMState_ == 1;
}

std::string THttpClient::GetNTLMMessage1() const
{
  // Neither workstation nor domain: the peer learns them from message 3.
  return NtlmMessage1("", "");
}

std::string THttpClient::GetNTLMMessage3(bool proxy) const
{
  if (proxy) return NtlmMessage3("", LocalHostName(), proxyUsername_, proxyAuthNTLMInfo_, proxyPassword_);
  return NtlmMessage3("", LocalHostName(), currUser_, authNTLMInfo_, currPassword_);
}

std::string THttpClient::AuthorizationLine()
{
  // The proxy's negotiate step goes first, alone.
  if (proxyAuthNTLMState_ == 1) return {};
  if (authNTLMState_ == 1) return "Authorization: NTLM " + GetNTLMMessage1();
  if (authNTLMState_ == 3) return "Authorization: NTLM " + GetNTLMMessage3(false);
  if (authBasicState_ == 1) return "Authorization: Basic " + EncodeLine(mimeBase64, currUser_ + ":" + currPassword_);
  return {};
}

std::string THttpClient::ProxyAuthorizationLine()
{
  if (proxyAuthNTLMState_ == 1) return "Proxy-Authorization: NTLM " + GetNTLMMessage1();
  if (proxyAuthNTLMState_ == 3) return "Proxy-Authorization: NTLM " + GetNTLMMessage3(true);
  if (proxyAuthBasicState_ == 1)
    return "Proxy-Authorization: Basic " + EncodeLine(mimeBase64, proxyUsername_ + ":" + proxyPassword_);
  return {};
}
