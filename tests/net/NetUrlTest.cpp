// Splitting URLs, resolving "./" and "../", and the small text helpers.
#include <gtest/gtest.h>

#include "net/NetUrl.h"

namespace {

struct Parts {
  std::string proto = "-", user = "-", pass = "-", host = "-", port = "-", path = "-";
};

Parts Split(const std::string& url, const std::string& basePath = "-")
{
  Parts p;
  p.path = basePath;
  SplitUrl(url, p.proto, p.user, p.pass, p.host, p.port, p.path);
  return p;
}

}  // namespace

TEST(NetUrl, SplitsEveryPart)
{
  // "-" marks an output the URL leaves as it was.
  struct Case {
    const char* url;
    Parts want;
  } cases[] = {
      {"ftp://usr:pw@example.org:21/x?y", {"ftp", "usr", "pw", "example.org", "21", "/x?y"}},
      {"h?q", {"-", "-", "-", "h", "-", "?q"}},
      {"usr@host", {"-", "usr", "-", "host", "-", ""}},
      {"HTTP://Host/", {"http", "-", "-", "Host", "-", "/"}},
      {"http://127.0.0.1:8080", {"http", "-", "-", "127.0.0.1", "8080", ""}},
      {"http://u@h:81/p", {"http", "u", "-", "h", "81", "/p"}},
      {"http://u:p@h/", {"http", "u", "p", "h", "-", "/"}},
      {"http://h/a?b=c://d", {"http", "-", "-", "h", "-", "/a?b=c://d"}},
      // Not a scheme before "://": read as a URL without one.
      {"/path?x=http://y", {"http", "-", "-", "", "-", "/path?x=http://y"}},
      {"/only/a/path", {"http", "-", "-", "-", "-", "/only/a/path"}},
      {"//other:8/p", {"http", "-", "-", "other", "8", "/p"}},
      {"mailto:me@there", {"mailto", "me", "-", "there", "-", ""}},
      // "http:" without "//": what follows is a path, and names no host.
      {"http:/x?y", {"http", "-", "-", "-", "-", "/x?y"}},
      {"HTTP:page", {"http", "-", "-", "-", "-", "page"}},
      {"proxy.local:3128", {"-", "-", "-", "proxy.local", "3128", ""}},
  };
  for (const Case& c : cases) {
    Parts got = Split(c.url);
    EXPECT_EQ(got.proto, c.want.proto) << c.url;
    EXPECT_EQ(got.user, c.want.user) << c.url;
    EXPECT_EQ(got.pass, c.want.pass) << c.url;
    EXPECT_EQ(got.host, c.want.host) << c.url;
    EXPECT_EQ(got.port, c.want.port) << c.url;
    EXPECT_EQ(got.path, c.want.path) << c.url;
  }
  Parts empty = Split("");
  EXPECT_EQ(empty.host, "-");
  EXPECT_EQ(empty.path, "-");
}

TEST(NetUrl, TheSchemeAnAddressNames)
{
  struct Case {
    const char* address;
    const char* scheme;
  } cases[] = {
      {"http://h/x", "http"},
      {"HTTPS://h/x", "https"},
      {"ftp://h", "ftp"},
      {"htp:/bad", "htp"},  // a typo is a scheme, not a host to look up
      {"htttp://bad", "htttp"},
      {"mms:h/x", "mms"},
      {"javascript:go()", "javascript"},
      // No scheme: a host and port, credentials, a path, or none at all.
      {"h:8080", ""},
      {"h:8080/watch?v=a:b", ""},
      {"127.0.0.1:80?x", ""},
      {"u:p@h/x", ""},
      {"www.dirizaz.com/watch?v=a:b", ""},
      {"/a:b", ""},
      {"9p:/x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressScheme(c.address), c.scheme) << c.address;
}

TEST(NetUrl, ResolvesRelativePathsAgainstTheBase)
{
  struct Case {
    const char* url;
    const char* base;
    const char* path;
  } cases[] = {
      {"../d", "/a/b/c.html", "/a/d"},  {"./d", "/a/b/c.html", "/a/b/d"},
      {"../../d", "/a/b/c.html", "/d"}, {"../../../../d", "/a/b/c.html", "/d"},  // never above the root
      {"./d", "nofolder", "/d"},        {"../x/y?z", "/a/b/", "/a/x/y?z"},
  };
  for (const Case& c : cases) {
    Parts got = Split(c.url, c.base);
    EXPECT_EQ(got.path, c.path) << c.url << " against " << c.base;
    EXPECT_EQ(got.host, "-") << "a relative URL sets only the path";
    EXPECT_EQ(got.proto, "-");
  }
}

TEST(NetUrl, PosNthCountsFromEitherEnd)
{
  EXPECT_EQ(PosNth("/", "/a/b", -1), 3);
  EXPECT_EQ(PosNth("/", "/a/b", -2), 1);
  EXPECT_EQ(PosNth("/", "/a/b", 2), 3);
  EXPECT_EQ(PosNth("/", "/a/b", 1), 1);
  EXPECT_EQ(PosNth("/", "/a/b", -3), 0);
  EXPECT_EQ(PosNth("/", "/a/b", 3), 0);
  EXPECT_EQ(PosNth("/", "/a/b", 0), 0);
  // Each occurrence counted once: "aa" in "aaaa" is found twice, not three times.
  EXPECT_EQ(PosNth("aa", "aaaa", 2), 3);
  EXPECT_EQ(PosNth("aa", "aaaa", 3), 0);
  EXPECT_EQ(PosNth("aa", "aaaa", -1), 3);
  EXPECT_EQ(PosNth("aa", "aaaa", -3), 0);
}

TEST(NetUrl, HexDigits)
{
  const std::string digits = "0123456789abcdefABCDEF";
  for (char c : digits) EXPECT_TRUE(IsHexDigit(c)) << c;
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  for (char c : std::string("gG/:@ -x\x80")) {
    EXPECT_FALSE(IsHexDigit(c)) << int(c);
    EXPECT_EQ(HexDigitValue(c), -1);
  }
}
