// The scripted NTLM peer of tests/servers against our own messages, over one
// held connection as a client would drive it. The peer checks the responses
// with its own MD4 and DES; our side checks its challenge.
#include <gtest/gtest.h>

#include "net/MimeUtil.h"
#include "net/NetNtlmMsgs.h"
#include "platform/SysUtils.h"
#include "tests/support/NtlmPeer.h"
#include "tests/support/RawConnection.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

// The peer gets its account names as UTF-8 on its command line.
std::string Utf8(const std::wstring& text)
{
  return WideToString(text, CP_UTF8);
}

// Who asks for credentials and how the client answers.
struct Party {
  const char* ask;     // header of the offers
  const char* answer;  // header of the client's credentials
  // The status a refused request gets: 401 from the server, 407 from the proxy.
  int status;
};
const Party kServer{"WWW-Authenticate", "Authorization", 401};
const Party kProxy{"Proxy-Authenticate", "Proxy-Authorization", 407};

// An absolute-URI GET asking for keep-alive both from a server and from a proxy, so the same
// request serves either party; extra must be whole header lines ending in CRLF, as Answer builds
// them, placed before the blank line.
std::string Request(const std::string& extra = {})
{
  return "GET http://127.0.0.1/doc HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: Keep-alive\r\n"
         "Proxy-Connection: Keep-alive\r\n" +
         extra + "\r\n";
}

std::string Answer(const Party& p, const std::string& value)
{
  return std::string(p.answer) + ": " + value + "\r\n";
}

// Negotiate and authenticate on an open connection that has just been
// refused by `p`; returns the response to the authenticate message.
std::string Handshake(RawConnection& c, const Party& p, const std::string& user, const std::string& password,
                      TNTLM_Msg2_Info* seen = nullptr)
{
  // The negotiate message, with empty workstation and domain.
  c.Send(Request(Answer(p, "NTLM " + NtlmMessage1("", ""))));
  std::string reply = c.ReadResponse();
  EXPECT_EQ(StatusOf(reply), p.status);
  std::string offer = HeaderValue(reply, p.ask);
  EXPECT_EQ(offer.substr(0, 5), "NTLM ");
  // An offer shorter than "NTLM " would make substr throw; the parser gets an empty string instead
  // and reports it invalid.
  TNTLM_Msg2_Info info = NtlmParseMessage2(offer.size() > 5 ? offer.substr(5) : "");
  EXPECT_TRUE(info.Valid);
  if (seen) *seen = info;
  // Empty domain and host KESTRHOST, as the peer's log lines show them.
  c.Send(Request(Answer(p, "NTLM " + NtlmMessage3("", "KESTRHOST", user, info, password))));
  return c.ReadResponse();
}

bool Has(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(NtlmPeer, AcceptsOurMessagesForAServerOverOneConnection)
{
  // ASCII, and a Chinese user and password (the peer hashes the UTF-16 text).
  const std::pair<std::wstring, std::wstring> accounts[] = {{L"u", L"Password"}, {L"用户", L"密码"}};
  for (const auto& [user, password] : accounts) {
    TestServer peer(NtlmPeerArgs(Utf8(user), Utf8(password)));
    RawConnection c(peer.Port());
    // The first request carries no credentials, so the peer answers with its bare offer.
    ASSERT_TRUE(c.Send(Request()));
    std::string reply = c.ReadResponse();
    EXPECT_EQ(StatusOf(reply), 401);
    EXPECT_EQ(HeaderValue(reply, "WWW-Authenticate"), "NTLM");
    EXPECT_EQ(HeaderValue(reply, "Connection"), "keep-alive");

    TNTLM_Msg2_Info info;
    // The names go to the messages as narrow code page 936 text, while the peer got them as UTF-8;
    // the handshake only succeeds when both sides arrive at the same UTF-16.
    reply = Handshake(c, kServer, WideToString(user, 936), WideToString(password, 936), &info);
    EXPECT_EQ(StatusOf(reply), 200);
    EXPECT_TRUE(Has(reply, "\r\n\r\nwelcome " + Utf8(user)));
    EXPECT_EQ(info.Domain, "KESTR");
    EXPECT_EQ(info.NetBiosDomain, "KESTR");
    EXPECT_EQ(info.NetBiosComputer, "PEER");
    // The peer's challenge is the same fixed 8 bytes as kChallenge in the message tests.
    EXPECT_EQ(info.Challenge, (TNtlmChallenge{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}));

    // Each log line starts with the number of the connection, so 1 throughout shows the whole
    // exchange stayed on one connection.
    std::string log = peer.ReadFile("ntlm.log");
    EXPECT_TRUE(Has(log, "1 server none\n")) << log;
    // The flags match those of the negotiate and authenticate messages checked in the message
    // tests: 8207 and 8205 in hex.
    EXPECT_TRUE(Has(log, "1 server ntlm-negotiate flags=00008207\n")) << log;
    EXPECT_TRUE(Has(log, "1 server ntlm-ok user=" + Utf8(user) + " host=KESTRHOST domain= flags=00008205\n")) << log;
    EXPECT_TRUE(Has(log, "1 done 200\n")) << log;
  }
}

TEST(NtlmPeer, AcceptsOurMessagesForAProxyAndThenForTheServer)
{
  TestServer peer(NtlmPeerArgs("pu", "pw", {"--proxy-auth", "NTLM", "--server-auth", "NTLM"}));
  RawConnection c(peer.Port());
  c.Send(Request());
  std::string reply = c.ReadResponse();
  EXPECT_EQ(StatusOf(reply), 407);
  EXPECT_EQ(HeaderValue(reply, "Proxy-Authenticate"), "NTLM");
  EXPECT_EQ(HeaderValue(reply, "Proxy-Connection"), "keep-alive");

  // The proxy lets the request through; the server behind it asks next.
  reply = Handshake(c, kProxy, "pu", "pw");
  // Passing the proxy leaves the server's refusal on the same connection, answered by a second
  // handshake.
  EXPECT_EQ(StatusOf(reply), 401);
  EXPECT_EQ(HeaderValue(reply, "WWW-Authenticate"), "NTLM");
  EXPECT_EQ(StatusOf(Handshake(c, kServer, "pu", "pw")), 200);

  std::string log = peer.ReadFile("ntlm.log");
  EXPECT_TRUE(Has(log, "1 proxy ntlm-ok user=pu")) << log;
  EXPECT_TRUE(Has(log, "1 server ntlm-ok user=pu")) << log;
  EXPECT_TRUE(Has(log, "1 done 200")) << log;
}

TEST(NtlmPeer, RefusesAWrongPasswordAndAnAnswerOnAnotherConnection)
{
  TestServer peer(NtlmPeerArgs("u", "right", {"--server-auth", "", "--proxy-auth", "NTLM"}));
  {
    RawConnection c(peer.Port());
    c.Send(Request());
    c.ReadResponse();
    // A wrong password gets the refusal again, with the bare NTLM offer.
    std::string reply = Handshake(c, kProxy, "u", "wrong");
    EXPECT_EQ(StatusOf(reply), 407);
    EXPECT_EQ(HeaderValue(reply, "Proxy-Authenticate"), "NTLM");
  }
  TNTLM_Msg2_Info info;
  {
    RawConnection c(peer.Port());
    c.Send(Request(Answer(kProxy, "NTLM " + NtlmMessage1("", ""))));
    // Only a challenge is fetched here; the connection closes at the end of the block, before the
    // answer is sent.
    info = NtlmParseMessage2(HeaderValue(c.ReadResponse(), kProxy.ask).substr(5));
  }
  RawConnection other(peer.Port());
  // The authenticate message arrives on a third connection, which never received a challenge.
  other.Send(Request(Answer(kProxy, "NTLM " + NtlmMessage3("", "H", "u", info, "right"))));
  EXPECT_EQ(StatusOf(other.ReadResponse()), 407);

  std::string log = peer.ReadFile("ntlm.log");
  // wrong=lm,nt: neither response matched.
  EXPECT_TRUE(Has(log, "1 proxy ntlm-refused user=u host=KESTRHOST domain= flags=00008205 wrong=lm,nt\n")) << log;
  EXPECT_TRUE(Has(log, "3 proxy ntlm-refused no challenge on this connection\n")) << log;
}

TEST(NtlmPeer, OffersNtlmAndBasicAndChecksBasicCredentials)
{
  TestServer peer(NtlmPeerArgs("u", "p w", {"--server-auth", "NTLM,Basic"}));
  RawConnection c(peer.Port());
  c.Send(Request());
  std::string reply = c.ReadResponse();
  // The third argument picks which of the repeated headers to read.
  EXPECT_EQ(HeaderValue(reply, "WWW-Authenticate", 0), "NTLM");
  EXPECT_EQ(HeaderValue(reply, "WWW-Authenticate", 1), "Basic realm=\"kestr\"");

  // The password holds a space, which has to survive the base64 encoding and the peer's
  // comparison.
  c.Send(Request(Answer(kServer, "Basic " + EncodeLine(mimeBase64, "u:nope"))));
  EXPECT_EQ(StatusOf(c.ReadResponse()), 401);
  c.Send(Request(Answer(kServer, "Basic " + EncodeLine(mimeBase64, "u:p w"))));
  EXPECT_EQ(StatusOf(c.ReadResponse()), 200);
  std::string log = peer.ReadFile("ntlm.log");
  EXPECT_TRUE(Has(log, "1 server basic-refused user=u\n")) << log;
  EXPECT_TRUE(Has(log, "1 server basic-ok user=u\n")) << log;
}

TEST(NtlmPeer, SendsAScriptedHostileChallenge)
{
  // 22 bytes: signature, type 2, and a target name pointing far away.
  TestServer peer(NtlmPeerArgs("u", "p", {"--type2-hex", "4e544c4d53535000020000000a000a00ffffff7f0582"}));
  RawConnection c(peer.Port());
  c.Send(Request(Answer(kServer, "NTLM " + NtlmMessage1("", ""))));
  std::string offer = HeaderValue(c.ReadResponse(), kServer.ask);
  ASSERT_EQ(offer.substr(0, 5), "NTLM ");
  // 22 bytes are fewer than the 32 the parser needs, so the message is refused as a whole.
  EXPECT_FALSE(NtlmParseMessage2(offer.substr(5)).Valid);
}
