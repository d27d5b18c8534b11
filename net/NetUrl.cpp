/*
 * Parses and combines URL text by scanning std::string_view input. SplitReference breaks text into
 * the five RFC 3986 parts. ResolveReference splits both a base and a reference this way, joins
 * them through MergePaths and RemoveDotSegments, and rebuilds the text. UrlScheme and
 * AddressScheme reuse the same split to read only the scheme. SplitUrl is a separate, looser
 * parser: it fills caller-owned output strings and resolves "./" and "../" against the incoming
 * path. PosNth and the hex helpers are stand-alone text utilities, and no function here keeps
 * state between calls.
 */
#include "net/NetUrl.h"

#include <optional>

#include "platform/SysUtils.h"

namespace {

bool StartsWith(std::string_view s, std::string_view prefix)
{
  // substr clamps to the length of s, so a prefix longer than s simply compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

// The base path up to and including its last "/" ("/" when it has none).
std::string DirectoryOf(std::string_view path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "/";
  // "/a/b.html" gives "/a/"; the trailing slash is kept so a file name can be appended directly.
  return std::string(path.substr(0, slash + 1));
}

// "/a/b/" -> "/a/"; the root stays the root.
std::string ParentOf(const std::string& dir)
{
  // "" and "/" have nothing above the root.
  if (dir.size() <= 1) return "/";
  // The search starts before the trailing slash, so "/a/b/" finds the slash at index 2 and yields
  // "/a/".
  size_t slash = dir.rfind('/', dir.size() - 2);
  if (slash == std::string::npos) return "/";
  return dir.substr(0, slash + 1);
}

bool IsSchemeChar(char c)
{
  // Upper-case letters are not accepted here; both callers lower-case the candidate before
  // checking it.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The five parts of a reference (RFC 3986 appendix B): a part that is
// absent is not the same as one that is empty.
struct TReferenceParts {
  std::optional<std::string> scheme;  // lower case
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool IsAsciiLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

TReferenceParts SplitReference(std::string_view s)
{
  TReferenceParts r;
  // Whichever of ':', '/', '?' or '#' comes first decides: a colon ends a scheme only when none of
  // the others precedes it, so "a/b:c" has no scheme.
  const size_t colon = s.find_first_of(":/?#");
  if (colon != std::string_view::npos && s[colon] == ':' && colon > 0 && IsAsciiLetter(s[0])) {
    const std::string scheme = LowerCase(s.substr(0, colon));
    bool valid = true;
    // A candidate with any disallowed character is not a scheme, and the whole text stays for the
    // later parts; "a_b:c" becomes a path.
    for (char c : scheme) valid = valid && IsSchemeChar(c);
    if (valid) {
      r.scheme = scheme;
      s.remove_prefix(colon + 1);
    }
  }
  if (StartsWith(s, "//")) {
    // The authority runs to the next '/', '?' or '#', or to the end: "//host?q" gives authority
    // "host".
    const size_t end = std::min(s.find_first_of("/?#", 2), s.size());
    r.authority = std::string(s.substr(2, end - 2));
    s.remove_prefix(end);
  }
  // The fragment is cut off before the query is looked for, so a '?' inside it, as in "p#a?b",
  // stays in the fragment.
  const size_t hash = s.find('#');
  if (hash != std::string_view::npos) {
    r.fragment = std::string(s.substr(hash + 1));
    s = s.substr(0, hash);
  }
  const size_t question = s.find('?');
  if (question != std::string_view::npos) {
    r.query = std::string(s.substr(question + 1));
    s = s.substr(0, question);
  }
  // The path is whatever remains and may be empty.
  r.path = std::string(s);
  return r;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in)
{
  std::string out;
  // Erases the last segment of out together with its leading '/'; when out has no '/', it becomes
  // empty.
  auto dropLastSegment = [&out] {
    const size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    // Leading "../" and "./" of a relative path are dropped without touching out.
    if (StartsWith(in, "../")) {
      in.remove_prefix(3);
    } else if (StartsWith(in, "./")) {
      in.remove_prefix(2);
    } else if (StartsWith(in, "/./")) {
      // Removing two characters leaves "/...", so the '/' becomes the start of the next segment.
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (StartsWith(in, "/../")) {
      // Trace for "/a/b/../c": out reaches "/a/b", then "/../c" becomes "/c" and out drops to
      // "/a", and appending gives "/a/c".
      in.remove_prefix(3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Moves the first segment, its leading '/' included, to out; searching from index 1 skips
      // that leading '/'.
      const size_t end = std::min(in.find('/', 1), in.size());
      out.append(in.substr(0, end));
      in.remove_prefix(end);
    }
  }
  return out;
}

// RFC 3986 section 5.2.3.
std::string MergePaths(const TReferenceParts& base, const std::string& path)
{
  if (base.authority && base.path.empty()) return "/" + path;
  const size_t slash = base.path.rfind('/');
  // Base path "/a/b" with "c" gives "/a/c"; a base path without '/' contributes nothing.
  return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

}  // namespace

std::string ResolveReference(std::string_view baseText, std::string_view referenceText)
{
  const TReferenceParts base = SplitReference(baseText);
  TReferenceParts r = SplitReference(referenceText);
  if (r.scheme && r.scheme == base.scheme) r.scheme.reset();

  TReferenceParts t;
  if (r.scheme) {
    t = r;
    t.path = RemoveDotSegments(r.path);
  } else {
    if (r.authority) {
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.query = r.query;
    } else {
      // An empty path keeps the base path, and the base query unless the reference gives one, so
      // "#f" changes only the fragment.
      if (r.path.empty()) {
        t.path = base.path;
        t.query = r.query ? r.query : base.query;
      } else {
        // An absolute path is only cleaned of dot segments; a relative one is first joined to the
        // base directory.
        t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : MergePaths(base, r.path));
        t.query = r.query;
      }
      t.authority = base.authority;
    }
    t.scheme = base.scheme;
  }
  // The fragment always comes from the reference, never from the base.
  t.fragment = r.fragment;

  // RFC 3986 section 5.3.
  std::string out;
  // Each part is written only when present, so an empty but present query still yields a bare "?".
  if (t.scheme) out += *t.scheme + ":";
  if (t.authority) out += "//" + *t.authority;
  out += t.path;
  if (t.query) out += "?" + *t.query;
  if (t.fragment) out += "#" + *t.fragment;
  return out;
}

std::string UrlScheme(std::string_view url)
{
  return SplitReference(url).scheme.value_or("");
}

std::string AddressScheme(std::string_view address)
{
  std::string scheme = UrlScheme(address);
  if (scheme.empty()) return scheme;
  // Skips the scheme and its colon; this matches the text, because UrlScheme only reports a scheme
  // that ends at the first ':'.
  const std::string_view rest = address.substr(scheme.size() + 1);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // "h:8080", "h:8080/x": the digits are a port.
  const bool port = !authority.empty() && authority.find_first_not_of("0123456789") == std::string_view::npos;
  if (port || authority.find('@') != std::string_view::npos) return {};
  return scheme;
}

void SplitUrl(std::string_view url, std::string& proto, std::string& user, std::string& pass, std::string& host,
              std::string& port, std::string& path)
{
  // Empty input leaves every output untouched.
  if (url.empty()) return;

  if (StartsWith(url, "./")) {
    // "./x" with path "/a/b.html" gives "/a/x".
    path = DirectoryOf(path) + std::string(url.substr(2));
    return;
  }
  if (StartsWith(url, "../")) {
    std::string base = DirectoryOf(path);
    while (StartsWith(url, "../")) {
      // "../../x" with path "/a/b/c.html" climbs from "/a/b/" to "/a/" and then to "/", giving
      // "/x"; the root never climbs further.
      base = ParentOf(base);
      url.remove_prefix(3);
    }
    path = base + std::string(url);
    return;
  }

  std::string_view rest = url;
  // Only an explicit "://" separates a scheme here; a scheme written without it is handled by the
  // special cases below.
  size_t sep = url.find("://");
  if (sep != std::string_view::npos) {
    std::string scheme = LowerCase(url.substr(0, sep));
    bool valid = true;
    for (char c : scheme) valid = valid && IsSchemeChar(c);
    if (valid) {
      proto = scheme;
      rest = url.substr(sep + 3);
    } else {
      proto = "http";  // and the whole text is read as having no scheme
    }
  } else if (url[0] == '/') {
    proto = "http";
    // A single leading '/' means a bare path: proto becomes "http" and host and port keep their
    // values.
    if (url.size() == 1 || url[1] != '/') {
      path = std::string(url);
      return;
    }
    rest = url.substr(2);  // "//host/path": the host follows
  } else if (url.size() >= 5 && SameText(url.substr(0, 5), "http:")) {
    proto = "http";
    // "http:/x" has no host, so path becomes "/x".
    if (url.size() >= 7 && url[6] != '/') {
      path = std::string(url.substr(5));
      return;
    }
    rest = url.substr(5);
  } else if (url.size() >= 7 && SameText(url.substr(0, 7), "mailto:")) {
    proto = "mailto";
    rest = url.substr(7);
  }

  // The path starts at the first '/' or '?', so a query stays part of path.
  size_t pathAt = rest.find_first_of("/?");
  if (pathAt == std::string_view::npos) {
    path.clear();
  } else {
    path = std::string(rest.substr(pathAt));
    rest = rest.substr(0, pathAt);
  }

  // Searching from the right lets "u:p@h:80" yield port "80", host "h", user "u" and pass "p".
  size_t colon = rest.rfind(':');
  size_t at = rest.rfind('@');
  if (colon == std::string_view::npos && at == std::string_view::npos) {
    host = std::string(rest);
    return;
  }
  // A colon after the last '@' (or with no '@') introduces the port.
  if (colon != std::string_view::npos && (at == std::string_view::npos || colon > at)) {
    port = std::string(rest.substr(colon + 1));
    size_t hostAt = at == std::string_view::npos ? 0 : at + 1;
    host = std::string(rest.substr(hostAt, colon - hostAt));
    // "h:80" has no credentials, so user and pass keep their values.
    if (at == std::string_view::npos) return;
  } else {
    // A colon only before the '@' belongs to the credentials, so there is no port.
    host = std::string(rest.substr(at + 1));
  }
  std::string_view credentials = rest.substr(0, at);
  // The credentials split at the first ':', so a password may itself contain ':'.
  size_t split = credentials.find(':');
  if (split == std::string_view::npos) {
    user = std::string(credentials);
  } else {
    user = std::string(credentials.substr(0, split));
    pass = std::string(credentials.substr(split + 1));
  }
}

int PosNth(std::string_view sub, std::string_view text, int n)
{
  if (n == 0 || sub.empty()) return 0;
  if (n > 0) {
    size_t from = 0;
    for (;;) {
      size_t at = text.find(sub, from);
      if (at == std::string_view::npos) return 0;
      // Occurrences do not overlap: PosNth("aa", "aaaa", 2) finds index 0, resumes at 2 and
      // returns 3.
      if (--n == 0) return static_cast<int>(at) + 1;
      from = at + sub.size();
    }
  }
  size_t end = text.size();
  for (;;) {
    if (end < sub.size()) return 0;
    // Only matches that end by end are found, so PosNth("a", "banana", -1) finds index 5 and
    // returns 6; end then moves to that match's start.
    size_t at = text.rfind(sub, end - sub.size());
    if (at == std::string_view::npos) return 0;
    if (++n == 0) return static_cast<int>(at) + 1;
    end = at;
  }
}

bool IsHexDigit(char c)
{
  return HexDigitValue(c) >= 0;
}

int HexDigitValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
