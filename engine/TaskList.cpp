#include "engine/TaskList.h"

#include "platform/Win.h"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "engine/DataFolders.h"
#include "engine/ReadBudget.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

namespace {

// Narrow fields hold text of the system's narrow code page.
constexpr unsigned NarrowCodePage = 936;

std::mutex folderLock;
std::wstring folderOverride;
// Set while a list file that failed to load could not be moved aside.
std::atomic<bool> savesHeld{false};

std::mutex reportLock;
std::function<void(const std::wstring&)> saveReport;
// Set once a failed save was told; a save that succeeds clears it.
std::atomic<bool> failureTold{false};

void TellFailure(const std::wstring& reason)
{
  if (failureTold.exchange(true)) return;
  std::function<void(const std::wstring&)> report;
  {
    std::lock_guard guard(reportLock);
    report = saveReport;
  }
  if (!report) return;
  try {
    TThread::Synchronize(nullptr, [&] { report(reason); });
  } catch (...) {
    // Telling is all a report does; the save's caller goes on.
  }
}

// Asked of the system once a run, unless the start asked already (the
// shell's answer costs dozens of requests to the Wine server); a failure is
// asked again next time.
std::wstring AppDataFolder()
{
  static std::mutex lock;
  static std::wstring found;
  std::lock_guard guard(lock);
  if (found.empty()) found = AppDataDir;
  if (found.empty()) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path) == S_OK) found = path;
  }
  return found;
}

// Characters that may not stand in a file name become "_".
std::wstring SafeName(std::wstring name)
{
  for (wchar_t& c : name)
    if (std::wstring_view(L"\\/*?|:\"<>").find(c) != std::wstring_view::npos) c = L'_';
  return Trim(name);
}

// The list file's text in pieces of about a megabyte: a long list needs no
// one large block of memory, and each piece is written as it stands.
class TListText {
public:
  void Add(std::wstring_view tag, std::wstring_view value)
  {
    if (pieces_.empty() || pieces_.back().size() >= PieceCharacters) {
      pieces_.emplace_back();
      pieces_.back().reserve(PieceCharacters + 256);
    }
    std::wstring& piece = pieces_.back();
    piece += tag;
    // Keeps a value on its line: the breaks the list text knows, and U+0000
    // (which would end the list there), become blanks.
    const size_t start = piece.size();
    piece += value;
    for (size_t i = start; i < piece.size(); ++i)
      if (piece[i] == L'\r' || piece[i] == L'\n' || piece[i] == L'\u2028' || piece[i] == L'\0') piece[i] = L' ';
    piece += L"\r\n";
  }
  const std::vector<std::wstring>& Pieces() const { return pieces_; }

private:
  static constexpr size_t PieceCharacters = size_t(1) << 19;
  std::vector<std::wstring> pieces_;
};

void AddBlock(TListText& list, const Rmusic& t)
{
  auto narrow = [](const SharedNarrow& value) { return StringToWide(value.Get(), NarrowCodePage); };
  list.Add(L"<$>", {});
  list.Add(L"<N>", t.Title.Get());
  list.Add(L"<P>", t.Source.Get());
  list.Add(L"<F>", t.TagF.Get());
  list.Add(L"<A>", t.UserAgent.Get());
  list.Add(L"<S>", t.Folder.Get());
  list.Add(L"<R>", t.TagR.Get());
  list.Add(L"<T>", t.NoResume.Get());
  list.Add(L"<X>", t.Id.Get());
  list.Add(L"<B>", t.TagB.Get());
  list.Add(L"<DF>", t.PageUrl.Get());
  list.Add(L"<I>", narrow(t.TagI));
  list.Add(L"<U>", t.Url.Get());
  list.Add(L"<C>", narrow(t.TagC));
  list.Add(L"<US>", narrow(t.TagUS));
  list.Add(L"<UE>", narrow(t.TagUE));
  list.Add(L"<SUF>", narrow(t.TagSUF));
  list.Add(L"<COM>", t.State.Get());
  list.Add(L"<BOM>", t.TagBOM.Get());
  list.Add(L"<IDF>", t.IdInName != 0 ? L"1" : L"0");
  list.Add(L"<ARF>", t.SourceInName != 0 ? L"1" : L"0");
  list.Add(L"<EXPLODE>", narrow(t.TagExplode));
  list.Add(L"<EXPLODEID>", std::to_wstring(t.TagExplodeId.load()));
  list.Add(L"<&>", {});
}

TListText BuildList()
{
  TListText list;
  const int count = Tasks.Count();
  for (int i = 0; i < count; ++i) {
    const Rmusic& t = Tasks[i];
    if (t.Url.empty() || t.Live == 0) continue;
    AddBlock(list, t);
  }
  return list;
}

// The values of the tags; each lives for the whole text, so a block that
// lacks a tag takes the value of the last block that had it.
struct TagValues {
  std::wstring R, T, F, DF, X, C, COM, BOM, B, EXPLODE, EXPLODEID, N, I, A, P, US, UE, SUF, S, IDF, ARF;
};

// Appends the records of the complete blocks of a list file's text, in
// order, to the array.
void ParseBlocks(const std::wstring& text, TTaskArray& tasks)
{
  TagValues v;
  const std::pair<const wchar_t*, std::wstring*> tags[] = {
      {L"<R>", &v.R},
      {L"<T>", &v.T},
      {L"<F>", &v.F},
      {L"<DF>", &v.DF},
      {L"<X>", &v.X},
      {L"<C>", &v.C},
      {L"<COM>", &v.COM},
      {L"<BOM>", &v.BOM},
      {L"<B>", &v.B},
      {L"<EXPLODE>", &v.EXPLODE},
      {L"<EXPLODEID>", &v.EXPLODEID},
      {L"<N>", &v.N},
      {L"<I>", &v.I},
      {L"<A>", &v.A},
      {L"<P>", &v.P},
      {L"<US>", &v.US},
      {L"<UE>", &v.UE},
      {L"<SUF>", &v.SUF},
      {L"<S>", &v.S},
      {L"<IDF>", &v.IDF},
      {L"<ARF>", &v.ARF},
  };
  std::vector<std::wstring> addresses;
  bool open = false;  // a block was started
  TReadBudget budget(TaskListMemoryLimit);

  // The lines are looked at in place: a list of thousands of tasks has a
  // quarter of a million of them.
  ForEachTextLine(text, [&](std::wstring_view raw) {
    const std::wstring_view line = TrimmedView(raw);
    if (line.empty()) return;
    // A tag counts only at the start of the line: a value holding tag text
    // sets nothing else.
    for (const auto& [tag, value] : tags)
      if (line.starts_with(tag)) {
        *value = line.substr(std::wcslen(tag));
        return;
      }

    if (line.starts_with(L"<U>")) {
      addresses.push_back(Trim(line.substr(3)));
      budget.Spend(AddressBytes(addresses.back().size()));
    } else if (line.starts_with(L"<$>")) {
      open = true;
    } else if (line.starts_with(L"<&>") && open) {
      // What the record will take: its slot, every value (the name parts
      // twice), and for an unresolved task the slots it reserves.
      size_t characters = v.N.size() + v.P.size() + v.X.size();
      for (const auto& [tag, value] : tags) characters += value->size();
      budget.Spend(RecordBytes() + ValueBytes(characters));
      if (!addresses.empty() && addresses.front() == UnresolvedUrl) budget.Spend(PlaceholderSlots * sizeof(Rmusic));

      Rmusic r;
      r.Title = SafeName(v.N);
      r.Source = SafeName(v.P);
      r.Folder = v.S;
      r.Id = v.X;
      r.Live = -1;
      r.State = v.COM;
      r.TagBOM = v.BOM;
      r.TagF = v.F;
      r.PageUrl = v.DF;
      r.TagB = v.B;
      r.TagI = WideToString(v.I, NarrowCodePage);
      r.TagR = v.R;
      r.NoResume = v.T;
      r.UserAgent = v.A;
      r.TagC = WideToString(v.C, NarrowCodePage);
      r.TagUS = WideToString(v.US, NarrowCodePage);
      r.TagUE = WideToString(v.UE, NarrowCodePage);
      r.TagSUF = WideToString(v.SUF, NarrowCodePage);
      r.TagExplode = WideToString(v.EXPLODE, NarrowCodePage);

      // Ten attempts at each address, in the order of the lines.
      auto tryList = Rmusic::NewList(), addressList = Rmusic::NewList();
      for (const auto& a : addresses) {
        const std::string narrow = WideToString(a, NarrowCodePage);
        for (int k = 0; k < 10; ++k) tryList->Add(narrow);
        addressList->Add(narrow);
      }
      r.UrlTries = tryList;
      r.UrlList = addressList;
      r.Url = addresses.empty() ? std::wstring(L"http://") : addresses.front();
      r.CurrentUrl = r.Url.Get();

      if (v.IDF == L"0") r.IdInName = 0;
      if (v.ARF == L"0") r.SourceInName = 0;
      std::wstring fileName;
      if (r.IdInName != 0) fileName = r.Id;
      if (r.SourceInName != 0) fileName += fileName.empty() ? r.Source.Get() : L"." + r.Source.Get();
      fileName += fileName.empty() ? r.Title.Get() : L"-" + r.Title.Get();
      r.FileName = fileName;

      std::wstring explodeId = Trim(v.EXPLODEID);
      if (!explodeId.empty()) r.TagExplodeId = StrToIntDef(std::wstring_view(explodeId), 10000);

      tasks.Append(r);
      open = false;
      addresses.clear();
    }
  });
}

enum class FileState { Missing, Blank, Bad, Good };

// Any failure while reading, out of memory included, makes the file Bad. A
// file longer than its records may take is never read: each record takes
// more memory than its block takes bytes.
FileState ReadListFile(const std::wstring& path, std::wstring& text)
{
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FileState::Missing;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileState::Missing;
  if (data.nFileSizeHigh != 0 || data.nFileSizeLow > TaskListMemoryLimit) return FileState::Bad;
  try {
    TUniStringList list;
    list.LoadFromFile(path);
    text = list.Text();
    if (Trim(text).empty()) return FileState::Blank;
    return CountTaskBlocks(text) > 0 ? FileState::Good : FileState::Bad;
  } catch (...) {
    return FileState::Bad;
  }
}

// Renames a file that could not be used, so that no save replaces it.
bool SetAside(const std::wstring& path, std::vector<std::wstring>& setAside)
{
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::wstring base = path + Format(L".damaged-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                                    now.wMinute, now.wSecond);
  for (int n = 0; n < 100; ++n) {
    std::wstring target = n ? base + L"-" + std::to_wstring(n) : base;
    if (MoveFileW(path.c_str(), target.c_str())) {
      setAside.push_back(target);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace

std::wstring TaskListFolder()
{
  {
    std::lock_guard guard(folderLock);
    if (!folderOverride.empty()) return folderOverride;
  }
  return AppDataFolder() + L"\\kestr";
}

void SetTaskListFolder(const std::wstring& folder)
{
  std::lock_guard guard(folderLock);
  folderOverride = WideExcludeTrailingBackslash(folder);
}

std::wstring TaskListText()
{
  const TListText list = BuildList();
  std::wstring text;
  for (const std::wstring& piece : list.Pieces()) text += piece;
  return text;
}

void SetTaskListSaveReport(std::function<void(const std::wstring& reason)> report)
{
  std::lock_guard guard(reportLock);
  saveReport = std::move(report);
}

bool SaveTaskList()
{
  std::wstring failure;
  {
    static std::mutex saveLock;
    std::lock_guard guard(saveLock);
    if (savesHeld) return false;
    try {
      const TListText text = BuildList();
      auto write = [&](TStream& stream) {
        stream.WriteBuffer("\xFF\xFE", 2);
        for (const std::wstring& piece : text.Pieces())
          stream.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size() * sizeof(wchar_t)));
      };
      const std::wstring folder = TaskListFolder() + L"\\";
      // The copy first: whatever happens to the list file, one good file stays.
      SaveFileReplacing(folder + TaskListBackupName, write);
      SaveFileReplacing(folder + TaskListFileName, write);
      failureTold = false;
      return true;
    } catch (const Exception& e) {
      failure = e.Message();
    } catch (const std::bad_alloc&) {
      failure = L"Out of memory";
    } catch (...) {
      failure = L"Unknown error";
    }
  }
  // Told outside the lock: the main thread may be waiting to save.
  TellFailure(failure);
  return false;
}

int CountTaskBlocks(const std::wstring& text)
{
  // The loader's rule (a trimmed line starting with the tag; an end counts
  // only after a start), without building a record.
  int count = 0;
  bool open = false;
  ForEachTextLine(text, [&](std::wstring_view raw) {
    const std::wstring_view line = TrimmedLeftView(raw);
    if (line.starts_with(L"<$>")) {
      open = true;
    } else if (line.starts_with(L"<&>") && open) {
      ++count;
      open = false;
    }
  });
  return count;
}

void LoadTaskList(const std::wstring& text)
{
  if (Trim(text).empty()) return;
  Tasks.Replace([&](TTaskArray& fresh) { ParseBlocks(text, fresh); });
}

TaskListLoad LoadTaskListFiles()
{
  TaskListLoad result;
  savesHeld = false;
  const std::wstring folder = TaskListFolder() + L"\\";
  // A file that could not be used is moved aside; one that cannot be moved
  // stays where it is, and then nothing is saved over it in this run.
  auto keep = [&](const std::wstring& path) {
    if (SetAside(path, result.setAside)) return;
    result.keptInPlace.push_back(path);
    savesHeld = true;
  };
  for (auto [name, source] : {std::pair{TaskListFileName, TaskListLoad::Main}, {TaskListBackupName, TaskListLoad::Backup}}) {
    const std::wstring path = folder + name;
    std::wstring text;
    FileState state = ReadListFile(path, text);
    if (state == FileState::Good) {
      // A load that fails leaves Tasks as they were.
      try {
        LoadTaskList(text);
        result.source = source;
        return result;
      } catch (...) {
        state = FileState::Bad;
      }
    }
    if (state == FileState::Bad) keep(path);
  }
  return result;
}
