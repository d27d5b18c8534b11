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
#include "engine/TaskFileName.h"
#include "platform/Streams.h"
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

// The file's size as the task's download learnt it. Unlike the other tags
// its value belongs to its own block alone.
constexpr wchar_t SizeTag[] = L"<SIZE>";

// A size value: decimal digits of a positive number, else -1.
int64_t SizeValue(std::wstring_view text)
{
  text = TrimmedView(text);
  if (text.empty() || text.size() > 18) return -1;
  int64_t size = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    size = size * 10 + (c - L'0');
  }
  return size > 0 ? size : -1;
}

// A name the rows show (title, source), and the file name is made of:
// characters that may not stand in a file name become "_", and control
// characters (which no file name may hold, and which would act in a row or
// a log line) blanks.
std::wstring SafeName(std::wstring_view name)
{
  std::wstring safe = ControlsAsBlanks(name);
  for (wchar_t& c : safe)
    if (std::wstring_view(L"\\/*?|:\"<>").find(c) != std::wstring_view::npos) c = L'_';
  return Trim(safe);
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
  // What a download learnt of the file's size, for the task's row at the
  // next start; a task that never learnt it keeps the block it had.
  if (const int64_t total = t.TotalSize; total > 0) list.Add(SizeTag, std::to_wstring(total));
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
// order, to the array, as long as the list stays within its bound; gives the
// number appended.
int ParseBlocks(const std::wstring& text, TTaskArray& tasks)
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
  size_t addressBytes = 0;  // what the addresses gathered so far will take
  bool open = false;        // a block was started
  bool full = false;        // the next task would pass the bound
  int64_t size = -1;        // the block's size value
  int added = 0;
  TTaskFileNames fileNames(true);
  std::vector<int> mended;  // the tasks whose names were mended

  // The lines are looked at in place: a list of thousands of tasks has a
  // quarter of a million of them.
  ForEachTextLine(text, [&](std::wstring_view raw) {
    if (full) return;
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
      // A block's addresses alone may not ask for more than the list has
      // room for: no record is made of them then.
      addresses.push_back(Trim(line.substr(3)));
      addressBytes += AddressBytes(addresses.back().size());
      full = addressBytes > TaskListMemoryLimit - std::min(tasks.ListedBytes(), TaskListMemoryLimit);
    } else if (line.starts_with(SizeTag)) {
      size = SizeValue(line.substr(std::size(SizeTag) - 1));
    } else if (line.starts_with(L"<$>")) {
      open = true;
      size = -1;
    } else if (line.starts_with(L"<&>") && open) {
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
      r.TotalSize = size;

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
      // The id stays as the file has it; in the file name it may not lead
      // into another folder.
      const bool kept = fileNames.Keep(r);

      std::wstring explodeId = Trim(v.EXPLODEID);
      if (!explodeId.empty()) r.TagExplodeId = StrToIntDef(std::wstring_view(explodeId), 10000);

      // The array counts what the record takes against the bound.
      try {
        const int slot = tasks.Append(r);
        if (!kept) mended.push_back(slot);
        ++added;
      } catch (const ETaskListFull&) {
        full = true;
      }
      open = false;
      addresses.clear();
      addressBytes = 0;
    }
  });
  // Now that every name the list keeps is known.
  for (int slot : mended) fileNames.NameKept(tasks[slot]);
  return added;
}

enum class FileState { Missing, Blank, Bad, Good };

// The most of a list file in the program's own form (UTF-16LE with its
// mark) that is read: a list within its bound is never longer, since each
// task takes more memory than its block takes bytes.
constexpr uint64_t OwnFormReadBytes = TaskListMemoryLimit + 2;
// Of a file in another form, which the program never writes, less is read:
// decoding it takes several times its bytes.
constexpr uint64_t OtherFormReadBytes = TaskListMemoryLimit / 4;

// What was read of a list file.
struct ListFile {
  FileState state = FileState::Missing;
  std::wstring text;
  int blocks = 0;    // complete blocks in the text
  bool cut = false;  // longer than what is read: the text is its start
  // The text ends inside a block: a block was begun and never ended.
  bool endsInBlock = false;
};

// The blocks of a list file's text by the loader's rule (a trimmed line
// starting with the tag; an end counts only after a start), without
// building a record: how many are complete, and whether the text ends in
// one that is not.
struct BlockCount {
  int complete = 0;
  bool open = false;
};

BlockCount CountBlocks(const std::wstring& text)
{
  BlockCount count;
  ForEachTextLine(text, [&](std::wstring_view raw) {
    const std::wstring_view line = TrimmedLeftView(raw);
    if (line.starts_with(L"<$>")) {
      count.open = true;
    } else if (line.starts_with(L"<&>") && count.open) {
      ++count.complete;
      count.open = false;
    }
  });
  return count;
}

bool IsFile(const std::wstring& path)
{
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Any failure while reading, out of memory included, makes the file Bad.
ListFile ReadListFile(const std::wstring& path)
{
  ListFile file;
  if (!IsFile(path)) return file;
  try {
    TUniFileStream stream(path, fmOpenRead | fmShareDenyWrite);
    const uint64_t size = static_cast<uint64_t>(stream.Size());
    if (DetectStreamCharSet(stream) == csUnicode) {
      // Read as it stands, straight into the text: one copy of it in memory.
      const uint64_t bytes = std::min(size, OwnFormReadBytes) - static_cast<uint64_t>(stream.Position());
      file.cut = size > OwnFormReadBytes;
      file.text.resize(static_cast<size_t>(bytes / 2));
      stream.ReadBuffer(file.text.data(), static_cast<int64_t>(file.text.size() * 2));
    } else {
      stream.SetPosition(0);
      const uint64_t bytes = std::min(size, OtherFormReadBytes);
      file.cut = size > OtherFormReadBytes;
      TMemoryStream start;
      start.SetSize(static_cast<int64_t>(bytes));
      stream.ReadBuffer(start.Memory(), static_cast<int64_t>(bytes));
      start.SetPosition(0);
      TUniStringList list;
      list.LoadFromStream(start);
      file.text = list.Text();
    }
    // The text ends at a U+0000, as a string list's would.
    if (const size_t zero = file.text.find(L'\0'); zero != std::wstring::npos) {
      file.text.resize(zero);
      file.text.shrink_to_fit();
    }
    if (TrimmedView(file.text).empty()) {
      file.state = FileState::Blank;
      return file;
    }
    const BlockCount blocks = CountBlocks(file.text);
    file.blocks = blocks.complete;
    file.endsInBlock = blocks.open;
    file.state = file.blocks > 0 ? FileState::Good : FileState::Bad;
  } catch (...) {
    file.state = FileState::Bad;
    file.text = std::wstring();
  }
  return file;
}

// Renames a file so that no save replaces it ("<path>.<why>-<time>"); the
// new name, or nothing when it could not be renamed.
std::wstring MoveAside(const std::wstring& path, const wchar_t* why)
{
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::wstring base = path + L"." + why +
                     Format(L"-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                            now.wSecond);
  for (int n = 0; n < 100; ++n) {
    std::wstring target = n ? base + L"-" + std::to_wstring(n) : base;
    if (MoveFileW(path.c_str(), target.c_str())) return target;
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return {};
  }
  return {};
}

// Loads a list file in place of the tasks loaded, only when it loads whole
// (within the bound, and ending where a block ends: a file that ends inside
// a block was cut short): gives the tasks loaded, or -1 with Tasks as they
// were.
int LoadWholly(const ListFile& file)
{
  if (file.state != FileState::Good || file.cut || file.endsInBlock) return -1;
  struct NotWhole {};
  try {
    Tasks.Replace([&](TTaskArray& fresh) {
      if (ParseBlocks(file.text, fresh) < file.blocks) throw NotWhole{};
    });
    return file.blocks;
  } catch (...) {
    return -1;
  }
}

// Renames a file out of the next save's way (MoveAside); when it cannot be
// renamed, it is noted as kept in place and nothing is saved in this run.
using SetAside = std::function<std::wstring(const std::wstring& path, const wchar_t* why)>;

// Why a backup beside a list file past the bound is not the list.
TaskListLoad::BackupFault FaultOf(const ListFile& backup)
{
  switch (backup.state) {
    case FileState::Missing:
    case FileState::Blank:
      return TaskListLoad::NoBackup;
    case FileState::Bad:
      return TaskListLoad::BackupDamaged;
    case FileState::Good:
      break;
  }
  return backup.endsInBlock && !backup.cut ? TaskListLoad::BackupEndsInBlock : TaskListLoad::BackupPastBound;
}

// The list file is past the bound, so not what a run saved; and every save
// writes both files alike: a backup that loads whole is the list the
// program last saved. Only beside none are the list file's first tasks
// loaded, as many as fit; a backup that holds anything is then no list
// either and is kept aside too, as the list file is, before anything is
// saved. One file's tasks are held at a time: the list file's first tasks
// (`loaded` of them) are let go before a backup is read, and loaded again
// when the backup is not the list.
void LoadBesideAListPastTheBound(const std::wstring& path, const std::wstring& backupPath, int loaded,
                                 TaskListLoad& result, const SetAside& setAside)
{
  result.source = TaskListLoad::Main;
  result.cut = true;
  if (!IsFile(backupPath)) {
    // Nothing else to load: the first tasks loaded stay.
    result.loadedTasks = loaded;
    result.wholeList = setAside(path, L"whole");
    return;
  }
  Tasks.Replace([](TTaskArray&) {});
  {
    const ListFile backup = ReadListFile(backupPath);
    if (const int whole = LoadWholly(backup); whole >= 0) {
      result.source = TaskListLoad::Backup;
      result.cut = false;
      result.mainPastBound = true;
      result.loadedTasks = whole;
      result.wholeList = setAside(path, L"whole");
      return;
    }
    result.backupFault = FaultOf(backup);
  }
  if (result.backupFault != TaskListLoad::NoBackup)
    result.backupKept = setAside(backupPath, result.backupFault == TaskListLoad::BackupDamaged ? L"damaged" : L"whole");
  result.wholeList = setAside(path, L"whole");
  const ListFile file = ReadListFile(result.wholeList.empty() ? path : result.wholeList);
  try {
    result.loadedTasks = file.state == FileState::Good ? LoadTaskList(file.text) : 0;
  } catch (...) {
    // Memory ran out this time: nothing is loaded, and both files stay.
    result.loadedTasks = 0;
  }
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
  return CountBlocks(text).complete;
}

int LoadTaskList(const std::wstring& text)
{
  if (TrimmedView(text).empty()) return 0;
  int loaded = 0;
  Tasks.Replace([&](TTaskArray& fresh) { loaded = ParseBlocks(text, fresh); });
  return loaded;
}

TaskListLoad LoadTaskListFiles()
{
  TaskListLoad result;
  savesHeld = false;
  const std::wstring folder = TaskListFolder() + L"\\";
  // A file that must not be saved over is moved aside; one that cannot be
  // moved stays where it is, and then nothing is saved over it in this run.
  auto moveAside = [&](const std::wstring& path, const wchar_t* why) {
    std::wstring target = MoveAside(path, why);
    if (target.empty()) {
      result.keptInPlace.push_back(path);
      savesHeld = true;
    }
    return target;
  };
  for (auto [name, source] : {std::pair{TaskListFileName, TaskListLoad::Main}, {TaskListBackupName, TaskListLoad::Backup}}) {
    const std::wstring path = folder + name;
    ListFile file = ReadListFile(path);
    if (file.state == FileState::Good) {
      // A load that fails leaves Tasks as they were.
      try {
        const int loaded = LoadTaskList(file.text);
        result.source = source;
        if (file.cut || loaded < file.blocks) {
          std::wstring().swap(file.text);
          if (source == TaskListLoad::Main) {
            LoadBesideAListPastTheBound(path, folder + TaskListBackupName, loaded, result, moveAside);
            return result;
          }
          // The tasks that fit are loaded, the whole list is kept.
          result.cut = true;
          result.loadedTasks = loaded;
          result.wholeList = moveAside(path, L"whole");
        }
        return result;
      } catch (...) {
        file.state = FileState::Bad;
      }
    }
    if (file.state == FileState::Bad) {
      result.damaged = true;
      if (std::wstring target = moveAside(path, L"damaged"); !target.empty()) result.setAside.push_back(target);
    }
  }
  return result;
}

std::wstring TaskListFullText(const std::wstring& name)
{
  return L"任务列表已满,没有添加: " + name + L"。请先删除一些不需要的任务(垃圾箱中的任务也算在内)。";
}
