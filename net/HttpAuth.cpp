// THttpClient: authentication after a 401 (server) or 407 (proxy) with the
// Basic scheme or the NTLM handshake. What is here: the four states, the
// header values they call for, and the points where the end of a response
// asks whether to retry with credentials. The steps that move the states
// (deciding a retry, starting each scheme) are not built yet: a 401 or 407
// ends the request with that status.
#include "net/HttpClient.h"
#include "net/MimeUtil.h"
#include "net/NetSocketAddress.h"

void THttpClient::StartAuthForRequest()
{
  authNTLMState_ = 0;
  proxyAuthNTLMState_ = 0;
  authBasicState_ = 0;
  proxyAuthBasicState_ = 0;
}

void THttpClient::UpdateAuthStates() {}

bool THttpClient::PrepareNTLMAuth(bool& rewind)
{
  rewind = false;
  return false;
}

bool THttpClient::PrepareBasicAuth(bool& rewind)
{
  rewind = false;
  return false;
}

void THttpClient::StartAuthNTLM() {}
void THttpClient::StartProxyAuthNTLM() {}
void THttpClient::StartAuthBasic() {}
void THttpClient::StartProxyAuthBasic() {}

bool THttpClient::NegotiateStepUnderWay() const
{
  return authNTLMState_ == 1 || proxyAuthNTLMState_ == 1;
}

std::string THttpClient::AuthorizationLine()
{
  // The proxy's negotiate step goes first, alone.
  if (proxyAuthNTLMState_ == 1) return {};
  if (authNTLMState_ == 1) return "Authorization: NTLM " + NtlmMessage1("", "");
  if (authNTLMState_ == 3)
    return "Authorization: NTLM " + NtlmMessage3("", LocalHostName(), currUser_, authNTLMInfo_, currPassword_);
  if (authBasicState_ == 1) return "Authorization: Basic " + EncodeLine(mimeBase64, currUser_ + ":" + currPassword_);
  return {};
}

std::string THttpClient::ProxyAuthorizationLine()
{
  if (proxyAuthNTLMState_ == 1) return "Proxy-Authorization: NTLM " + NtlmMessage1("", "");
  if (proxyAuthNTLMState_ == 3)
    return "Proxy-Authorization: NTLM " +
           NtlmMessage3("", LocalHostName(), proxyUsername_, proxyAuthNTLMInfo_, proxyPassword_);
  if (proxyAuthBasicState_ == 1)
    return "Proxy-Authorization: Basic " + EncodeLine(mimeBase64, proxyUsername_ + ":" + proxyPassword_);
  return {};
}
