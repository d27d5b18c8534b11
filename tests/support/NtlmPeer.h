// Command line of the scripted NTLM/Basic peer (tests/servers/ntlmpeer.py)
// for TestServer. User and password are UTF-8; the peer logs every step to
// {dir}/ntlm.log (read it with TestServer::ReadFile("ntlm.log")).
#pragma once

#include <string>
#include <vector>

namespace kestr::test {

// By default the server side asks for NTLM and the proxy side for nothing,
// and the challenge is 0123456789abcdef. `extra` adds or overrides options,
// e.g. {"--proxy-auth", "NTLM", "--server-auth", "NTLM,Basic"}.
inline std::vector<std::string> NtlmPeerArgs(const std::string& user, const std::string& password,
                                             const std::vector<std::string>& extra = {})
{
  std::vector<std::string> args{
      "{servers}/ntlmpeer.py", "--port", "{port}", "--log",      "{dir}/ntlm.log", "--challenge",
      "0123456789abcdef",      "--user", user,     "--password", password};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace kestr::test
