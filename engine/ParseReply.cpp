#include "engine/ParseReply.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/CodePage.h"
#include "engine/ReadBudget.h"
#include "engine/ServerSettings.h"
#include "engine/TaskFileName.h"
#include "platform/SysUtils.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

std::vector<Rmusic> ParseResults;
int ParseResultCount = 0;
std::vector<Rmusic> AddResults;
int AddResultCount = 0;

namespace {

// Narrow fields and service replies are text of code page 936.
constexpr unsigned NarrowCodePage = 936;

enum class ReplyKind { Service, Composed };

// The values of the tags; each lives for the whole text, so a block that
// lacks a tag takes the value of the last block that had it.
struct TagValues {
  std::wstring N, P, X, F, DF, C, B, I, A, US, UE, SUF, EXPLODE, EXPLODEID, IDF, ARF, R, S, T, COM, BOM;
};

bool StartsWith(std::wstring_view line, std::wstring_view tag)
{
  return line.substr(0, tag.size()) == tag;
}

std::string Narrow(const std::wstring& text)
{
  return WideToAnsiCP(text, NarrowCodePage);
}

// A sub-folder name from a reply: no separators, and never "." or "..",
// which would lead out of the save folder (the rest of what a folder's name
// may not be is mended with the whole folder).
std::wstring FolderName(const std::wstring& value)
{
  std::wstring name = Trim(SanitiseReplyName(value));
  if (!name.empty() && name.find_first_not_of(L'.') == std::wstring::npos) std::fill(name.begin(), name.end(), L'_');
  return name;
}

// Numbers a title that a task of the same source already has. A title that
// is taken gets "(c)" with c = 1, 2, ... until the name is free: a service
// reply appends each number to what is there ("t(1)(2)"); a composed one
// builds it anew from the plain title ("t(2)"). The names taken are every
// slot of Tasks and every result of this reply so far, looked up in a set;
// where the last walk for a title stopped is kept, so a title repeated in
// one reply walks on from there instead of from the start. Since the set
// only grows, that gives the name a walk from the start would give.
class TitleNumbering {
public:
  explicit TitleNumbering(ReplyKind kind) : kind_(kind) {}

  std::wstring Number(const std::wstring& title, const std::wstring& source)
  {
    if (title.empty()) return title;
    const std::unordered_set<std::wstring>& taken = TakenOf(source);
    Walk& w = walks_[source].try_emplace(title, Walk{0, title}).first->second;
    while (taken.contains(w.name)) {
      ++w.count;
      w.name = (kind_ == ReplyKind::Service ? w.name : title) + L"(" + std::to_wstring(w.count) + L")";
    }
    return w.name;
  }

  // A result of this reply takes its name.
  void Take(const std::wstring& title, const std::wstring& source)
  {
    if (!title.empty()) TakenOf(source).insert(title);
  }

private:
  struct Walk {
    int count;
    std::wstring name;
  };

  std::unordered_set<std::wstring>& TakenOf(const std::wstring& source)
  {
    if (!loaded_) {
      loaded_ = true;
      const int count = Tasks.Count();
      for (int i = 0; i < count; ++i) {
        const Rmusic& r = Tasks[i];
        Take(r.Title.Get(), r.Source.Get());
      }
    }
    return taken_[source];
  }

  ReplyKind kind_;
  bool loaded_ = false;
  std::unordered_map<std::wstring, std::unordered_set<std::wstring>> taken_;
  std::unordered_map<std::wstring, std::unordered_map<std::wstring, Walk>> walks_;
};

std::vector<Rmusic> ParseBlocks(const std::wstring& text, ReplyKind kind, const TAddTaskOptions* options)
{
  TUniStringList lines;
  lines.SetTextStr(text);

  // Only as many records as there are both starts and ends of blocks.
  size_t opens = 0, closes = 0;
  for (int li = 0; li < lines.Count(); ++li) {
    const std::wstring line = Trim(lines[li]);
    opens += StartsWith(line, L"<$>");
    closes += StartsWith(line, L"<&>");
  }
  const size_t capacity = std::min(opens, closes);

  TagValues v;
  const std::pair<const wchar_t*, std::wstring*> tags[] = {
      {L"<N>", &v.N},     {L"<P>", &v.P},     {L"<X>", &v.X},       {L"<F>", &v.F},
      {L"<DF>", &v.DF},   {L"<C>", &v.C},     {L"<B>", &v.B},       {L"<I>", &v.I},
      {L"<A>", &v.A},     {L"<US>", &v.US},   {L"<UE>", &v.UE},     {L"<SUF>", &v.SUF},
      {L"<EXPLODE>", &v.EXPLODE},             {L"<EXPLODEID>", &v.EXPLODEID},
      {L"<IDF>", &v.IDF}, {L"<ARF>", &v.ARF}, {L"<R>", &v.R},       {L"<S>", &v.S},
      {L"<T>", &v.T},     {L"<COM>", &v.COM}, {L"<BOM>", &v.BOM},
  };

  std::vector<Rmusic> results;
  TitleNumbering numbering(kind);
  // The folder of a service result is set when it is placed: its file name
  // is kept apart from every task's, in any folder.
  TTaskFileNames fileNames(false);
  for (int i = 0, count = Tasks.Count(); i < count; ++i) fileNames.Take(Tasks[i]);
  TReadBudget budget(ReplyMemoryLimit);
  std::vector<std::wstring> addresses;
  std::unique_ptr<Rmusic> record;  // the open block's record
  TServerSettings server;
  if (kind == ReplyKind::Service) server = ServerSettings();

  for (int li = 0; li < lines.Count(); ++li) {
    const std::wstring line = Trim(lines[li]);
    if (line.empty()) continue;
    // A tag counts only at the start of the line, as in the task list file:
    // a value holding tag text sets nothing else.
    bool matched = false;
    for (const auto& [tag, value] : tags)
      if (StartsWith(line, tag)) {
        *value = line.substr(std::wcslen(tag));
        matched = true;
        break;
      }
    if (matched) continue;

    if (StartsWith(line, L"<U>")) {
      addresses.push_back(Trim(std::wstring_view(line).substr(3)));
      budget.Spend(AddressBytes(addresses.back().size()));
    } else if (StartsWith(line, L"<$>")) {
      record = std::make_unique<Rmusic>();
      record->Index = static_cast<int32_t>(results.size());
    } else if (StartsWith(line, L"<&>") && record) {
      // What the record will take: its slot and every value (the name parts
      // twice); a value carried from block to block is paid for each time.
      size_t characters = v.N.size() + v.P.size() + v.X.size();
      for (const auto& [tag, value] : tags) characters += value->size();
      if (kind == ReplyKind::Composed) characters += options->saveFolder.size();
      budget.Spend(RecordBytes() + ValueBytes(characters));

      Rmusic& r = *record;
      const std::wstring source = SanitiseReplyName(v.P);
      r.Title = numbering.Number(TrimRight(CutToField(Trim(SanitiseReplyName(v.N)), TitleLimit)), source);
      r.Source = source;
      // The id starts the file name: no separators from outside.
      r.Id = SanitiseReplyName(v.X);
      r.TagF = v.F;
      r.PageUrl = v.DF;
      r.TagC = Narrow(v.C);
      r.TagB = v.B;
      r.TagI = Narrow(v.I);
      r.UserAgent = v.A;
      r.TagUS = Narrow(v.US);
      r.TagUE = Narrow(v.UE);
      r.TagSUF = Narrow(v.SUF);
      r.TagExplode = Narrow(v.EXPLODE);
      const std::wstring explodeId = Trim(v.EXPLODEID);
      r.TagExplodeId = explodeId.empty() ? 10000 : StrToIntDef(std::wstring_view(explodeId), 10000);
      r.Live = -1;

      if (kind == ReplyKind::Service) {
        r.IdInName = v.IDF == L"0" ? 0 : -1;
        r.SourceInName = v.ARF == L"0" ? 0 : -1;
        r.TagR = StringToWide(server.ServerTagS);
        r.NoResume = StringToWide(server.ServerTagL);
      } else {
        std::wstring folder = options->saveFolder;
        if (folder.empty() || folder.back() != L'\\') folder += L'\\';
        const std::wstring sub = options->autoCreateFolder ? FolderName(v.R) : std::wstring();
        if (!sub.empty()) folder += sub + L"\\";
        folder = SoundFolder(folder);
        r.Folder = folder;
        r.IdInName = options->idInName ? -1 : 0;
        r.SourceInName = options->sourceInName ? -1 : 0;
        if (folder != L"\\" && !WideDirectoryExists(folder)) {
          try {
            WideForceDirectories(WideExcludeTrailingBackslash(folder));
          } catch (...) {
            // The download reports a folder it cannot write to.
          }
        }
      }

      // Ten attempts at each address, in the order of the lines.
      auto tryList = Rmusic::NewList(), addressList = Rmusic::NewList();
      for (const auto& a : addresses) {
        const std::string narrow = Narrow(a);
        for (int k = 0; k < 10; ++k) tryList->Add(narrow);
        addressList->Add(narrow);
      }
      r.UrlTries = tryList;
      r.UrlList = addressList;
      r.Url = addresses.empty() ? std::wstring(L"http://") : addresses.front();
      r.CurrentUrl = r.Url.Get();

      fileNames.Name(r);

      if (results.size() < capacity) {
        numbering.Take(r.Title.Get(), r.Source.Get());
        results.push_back(r);
      }
      record.reset();
      addresses.clear();
      // The rest of a service reply could never be placed.
      if (kind == ReplyKind::Service && results.size() >= ParseResultLimit) break;
    }
  }
  return results;
}

}  // namespace

std::wstring SanitiseReplyName(std::wstring text)
{
  for (wchar_t& c : text)
    if (std::wstring_view(L"\\/*?|:\"<>;").find(c) != std::wstring_view::npos) c = L'_';
  // A name from outside is shown in rows and boxes and names a file: no
  // control character (which no file name may hold either).
  return ControlsAsBlanks(text);
}

void ParseReplyToTasks(const std::string& reply)
{
  if (Trim(reply).empty()) return;
  ParseResults = ParseBlocks(AnsiToWideCP(reply, NarrowCodePage), ReplyKind::Service, nullptr);
  ParseResultCount = static_cast<int>(ParseResults.size());
}

void ParseReplyText(const std::wstring& text, const TAddTaskOptions& options)
{
  if (Trim(text).empty()) return;
  AddResults = ParseBlocks(text, ReplyKind::Composed, &options);
  AddResultCount = static_cast<int>(AddResults.size());
}
