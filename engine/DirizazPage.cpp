#include "engine/DirizazPage.h"

#include <vector>

#include "engine/HttpText.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "platform/Application.h"
#include "platform/HttpUtil.h"
#include "platform/Strings.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

std::atomic<int32_t> PageParseActive{-1};
int PageReadTimeLimitMs = 60000;

namespace {

constexpr int MaxPauses = 6;
constexpr DWORD PauseMs = 1000;
constexpr int MaxPasses = 3;
// The page's escaped ampersand between the fields of a stream entry.
constexpr std::string_view FieldEnd = "\\u0026";
// Appended to an entry so that "up to the end" is a marker like any other.
constexpr std::string_view EntryEnd = "@KESTR20";

bool Blank(std::string_view s)
{
  return Trim(s).empty();
}

// One pass over the text: each piece is copied once.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with)
{
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t p; (p = text.find(what, from)) != std::string_view::npos; from = p + what.size()) {
    out.append(text.substr(from, p - from));
    out.append(with);
  }
  out.append(text.substr(from));
  return out;
}

std::string RemoveBlanks(std::string text)
{
  std::erase(text, ' ');
  return text;
}

std::string PadRight(std::string text, size_t width)
{
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::vector<std::string> Split(std::string_view text, char delimiter)
{
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    size_t p = text.find(delimiter, start);
    pieces.emplace_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return pieces;
    start = p + 1;
  }
}

// Waits out a pause between fetches with the windows alive, so that the
// cancel button can be pressed meanwhile. False when the parse was
// cancelled.
bool PauseUnlessCancelled(DWORD ms)
{
  const DWORD start = GetTickCount();
  for (;;) {
    if (PageParseActive.load() == 0) return false;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return true;
    HANDLE sync = SyncEvent();
    const bool withSync = IsMainThread();
    MsgWaitForMultipleObjectsEx(withSync ? 1 : 0, withSync ? &sync : nullptr, ms - elapsed, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    Application->ProcessMessages();
  }
}

// The time a page read has left.
class TReadClock {
public:
  int LeftMs() const
  {
    const DWORD elapsed = GetTickCount() - start_;
    return elapsed >= static_cast<DWORD>(limit_) ? 0 : limit_ - static_cast<int>(elapsed);
  }
  bool Over() const { return LeftMs() == 0; }

private:
  DWORD start_ = GetTickCount();
  int limit_ = std::max(PageReadTimeLimitMs, 1);
};

TTextFetchResult FetchWithRetries(const std::string& address, std::string& text, const TPageFetch& fetch,
                                  const TReadClock& clock)
{
  // The parse-progress window's cancel aborts the fetch; it takes at most
  // the time the read has left.
  const TPageFetch get = fetch ? fetch : TPageFetch([&clock](const std::string& url, std::string& out) {
    return FetchTextAnswer(url, out, {{}, true, TFetchKind::Parse, std::max(clock.LeftMs(), 1)});
  });
  try {
    TTextFetchResult result = get(address, text);
    for (int pauses = 0; !result.Ok() && !result.Settled() && PageParseActive.load() != 0 && pauses < MaxPauses;
         ++pauses) {
      if (clock.Over()) break;
      if (!PauseUnlessCancelled(std::min<DWORD>(PauseMs, clock.LeftMs()))) {
        text.clear();
        return TTextFailure::Aborted;
      }
      if (clock.Over()) break;
      result = get(address, text);
    }
    return result;
  } catch (...) {
    text.clear();
    return TTextFailure::Failed;
  }
}

// A value of the page's player arguments, cut into its entries at the
// commas; each entry is decoded on its own (so an escaped "@" or "," in an
// address stays inside its entry) and loses its blanks. Empty when the value
// is missing.
std::vector<std::string> ReadValue(std::string_view page, std::string_view name)
{
  // The page is UTF-8, where an ASCII byte is always a character of its own.
  std::string marker = "\"" + std::string(name) + "\": \"";
  size_t start = page.find(marker);
  if (start == std::string_view::npos) return {};
  start += marker.size();
  size_t end = page.find('"', start);
  if (end == std::string_view::npos) return {};
  std::vector<std::string> entries = Split(page.substr(start, end - start), ',');
  for (auto& entry : entries) entry = RemoveBlanks(HTTPDecode(entry));
  return entries;
}

bool BlankValue(const std::vector<std::string>& entries)
{
  if (entries.size() > 1) return false;  // the commas alone are something
  return entries.empty() || Blank(entries[0]);
}

std::string_view ContainerTag(std::string_view format)
{
  int number = 0;
  if (!TryStrToInt(format, number)) return {};
  switch (number) {
    case 48: case 47: case 46: case 45: case 44: case 43:
      return "  (WebM) ";
    case 35: case 34: case 33: case 5:
      return "  (FLV) ";
    case 37: case 22: case 21: case 20: case 19: case 18:
      return "  (MP4) ";
    case 17: case 16: case 36:
      return "  (3GP) ";
    default:
      return {};
  }
}

// "22\/1280x720\/9\/0\/115" -> "1280x720   (MP4) "; empty when the entry
// has no resolution.
std::string FormatLabel(const std::string& entry)
{
  if (Blank(entry)) return {};
  std::vector<std::string> fields = Split(ReplaceAll(entry, "\\/", "/"), '/');
  if (fields.size() < 2) return {};
  return PadRight(fields[1], 9) + std::string(ContainerTag(fields[0]));
}

// The value of a field of a stream entry: up to the next field, or up to
// the end of the entry when that gives nothing.
std::string StreamField(const std::string& entry, std::string_view key)
{
  std::string value = ExtractFirstBetween(entry, key, FieldEnd);
  if (Blank(value)) value = ExtractFirstBetween(entry + std::string(EntryEnd), key, EntryEnd);
  return value;
}

}  // namespace

TTextFetchResult FetchPageRetry(const std::string& address, std::string& text, const TPageFetch& fetch)
{
  return FetchWithRetries(address, text, fetch, TReadClock());
}

void SplitToStrings(std::string_view text, char delimiter, TStrings& list)
{
  list.Clear();
  for (auto& piece : Split(text, delimiter)) list.Add(piece);
}

std::string DirizazPageTitle(std::string_view page)
{
  std::string text = WideToString(UTF8Decode(page));
  std::string title = ExtractFirstBetween(text, "<title>DirIzaz -", "</title>");
  if (Blank(title)) title = ExtractFirstBetween(text, "<title>", "- DirIzaz </title>");
  if (Blank(title)) title = ExtractFirstBetween(text, "<meta name=\"title\" content=\"", "\"");
  if (Blank(title)) return "Dirizaz Video";
  // The page's words become a name the boxes and rows show: on one line.
  title = Trim(ControlsAsBlanks(ReplaceAll(title, "&#39;", "'")));
  // And they name a file: a title of any length must still make one.
  const std::wstring wide = StringToWide(title);
  if (wide.size() > TitleLimit) title = TrimRight(WideToString(CutToField(wide, TitleLimit)));
  return title;
}

bool ReadDirizazFormats(std::string_view page, TStrings& labels, TStrings& addresses)
{
  std::vector<std::string> formats = ReadValue(page, "fmt_list");
  std::vector<std::string> streams = ReadValue(page, "url_encoded_fmt_stream_map");
  if (BlankValue(formats) || BlankValue(streams)) return false;

  // Entry k of one value describes the same format as entry k of the other:
  // a format is offered only with both its label and its address, so that
  // one without the other never shifts the pairs after it.
  for (size_t k = 0; k < formats.size() && k < streams.size(); ++k) {
    std::string label = FormatLabel(formats[k]);
    const std::string& entry = streams[k];
    if (label.empty() || Blank(entry)) continue;
    std::string quality = UpperCase(PadRight(Trim(StreamField(entry, "quality=")), 8));
    if (Blank(quality)) continue;
    std::string address = StreamField(entry, "url=");
    if (Blank(address)) continue;
    if (address.find("signature=") == std::string::npos) address += "&signature=" + StreamField(entry, "sig=");
    // The label is shown in the resolution dialog: one line.
    labels.Add(ControlsAsBlanks(quality + ": " + label));
    addresses.Add(Trim(address));
  }
  return true;
}

bool ParseDirizazPage(const std::string& address, std::string& title, TStrings& labels, TStrings& addresses,
                      const TPageFetch& fetch, TTextFetchResult* failure)
{
  PageParseActive = -1;
  const TReadClock clock;
  std::string page;
  TStringList foundLabels, foundAddresses;
  TTextFetchResult last;
  bool found = false;
  for (int pass = 0; pass < MaxPasses && !found && (pass == 0 || !clock.Over()); ++pass) {
    page.clear();
    last = FetchWithRetries(address, page, fetch, clock);
    Application->ProcessMessages();
    if (PageParseActive.load() == 0) last = TTextFailure::Aborted;
    if (last.failure == TTextFailure::Aborted || last.Settled()) break;
    try {
      found = ReadDirizazFormats(page, foundLabels, foundAddresses);
    } catch (const std::exception&) {
      found = false;
    }
  }
  if (!found) {
    if (failure) *failure = last;
    return false;
  }

  title = DirizazPageTitle(page);
  labels.AddStrings(foundLabels);
  addresses.AddStrings(foundAddresses);
  return true;
}
