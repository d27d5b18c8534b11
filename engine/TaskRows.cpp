/*
 * Builds and reads the rows of the downloading list. ScanTaskFiles asks a size function which
 * complete or partial (".bc") file of a task exists. FillTaskRow turns a task and that result into
 * the row's caption, sub-items and image. InsertTaskRow ties them together for one slot of Tasks:
 * it scans the disk, copies the found extension into the task's Ext, and inserts the row inside
 * BeginUpdate/EndUpdate. RowCell, SetRowCell and RowState read and write sub-items by index, so
 * short rows are read as empty and padded when written.
 */
#include "engine/TaskRows.h"

#include <algorithm>

#include "engine/ByteSize.h"
#include "engine/Tasks.h"
#include "platform/Application.h"
#include "platform/FolderFiles.h"
#include "platform/SysUtils.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"

namespace {

// Shown in the address column of a task without an address.
const wchar_t* const NoAddress = L"http://media.dirizaz.com/null.flv";

// Serves as both the complete and the partial list, so a partial file is looked for under the same
// extensions as a finished one.
const wchar_t* const MediaExtensions[] = {L".flv", L".mp4",  L".f4v", L".m4v", L".3gp",
                                          L".rm",  L".rmvb", L".wmv", L".fmv"};

// The size and percentage texts of a task without its complete file: the
// size where a download learnt it, and the share of it the partial file's
// bytes are.
struct TSizeTexts {
  std::wstring size, percent;
};
TSizeTexts UnfinishedSizeTexts(int64_t total, int64_t done)
{
  // With no known total the size reads "未知", and "0%" shows only when no bytes are there either.
  if (total <= 0) return {L"未知", done > 0 ? L"" : L"0%"};
  // A partial file is never whole, whatever a size learnt earlier says.
  const int64_t percent = std::min<int64_t>(99, std::max<int64_t>(done, 0) * 100 / total);
  return {StringToWide(FormatByteSize(total)), IntToStrW(percent) + L"%"};
}

}  // namespace

TTaskFiles ScanTaskFiles(const std::wstring& base, std::span<const wchar_t* const> complete,
                         std::span<const wchar_t* const> partial, const TFileSizeOf& sizeOf)
{
  TTaskFiles files;
  // An exception from sizeOf ends the scan but keeps what was found before it.
  try {
    for (const wchar_t* ext : complete) {
      int64_t size;
      // Later extensions overwrite earlier ones, so the last one found wins.
      if (sizeOf(base + ext, size)) files = {true, size, ext};
    }
    if (files.complete) return files;
    for (const wchar_t* ext : partial) {
      int64_t size;
      if (sizeOf(base + ext + L".bc", size)) files = {false, size, ext};
    }
  } catch (...) {
  }
  return files;
}

void FillTaskRow(TUniListItem* row, const Rmusic& task, int slot, const TTaskFiles& files,
                 const std::wstring& missingState)
{
  std::shared_ptr<TStringList> tries = task.UrlTries.Get();
  const std::wstring caption = IntToStrW(slot);
  const std::wstring size = StringToWide(FormatByteSize(files.size));
  row->SetChecked(true);
  row->SetCaption(caption);
  TWideSubItems* sub = row->SubItems();
  sub->Add(task.Title.Get());
  sub->Add(task.Source.Get());
  if (files.complete) {
    sub->Add(size);
    sub->Add(size);
    sub->Add(L"100%");
  } else {
    const TSizeTexts texts = UnfinishedSizeTexts(task.TotalSize, files.size);
    sub->Add(texts.size);
    sub->Add(size);
    sub->Add(texts.percent);
  }
  sub->Add(L"0.00K/s");
  sub->Add(tries && tries->Count() > 0 ? StringToWide((*tries)[0]) : std::wstring(NoAddress));
  sub->Add(files.complete ? RowDownloaded : missingState);
  sub->Add(caption);
  // A complete file shows the downloaded image, a RowFailed state the failed one, and any other
  // state the waiting one.
  row->SetImageIndex(files.complete                ? RowImageDownloaded
                     : missingState == RowFailed ? RowImageFailed
                                                 : RowImageWaiting);
}

void InsertTaskRow(TUniListView* list, int slot, int position)
{
  Rmusic& task = Tasks[slot];
  // A task without an attempt list gets a message box and no row.
  if (!task.UrlTries.Get()) {
    WideMessageBox(L"#22  error", Application->Title().c_str(), MB_OK);
    return;
  }
  const TTaskFiles files =
      ScanTaskFiles(task.Folder.Get() + task.FileName.Get(), MediaExtensions, MediaExtensions, FileSizeOnDisk);
  if (!files.ext.empty()) task.Ext = files.ext;

  TUniListItems* items = list->Items();
  items->BeginUpdate();
  try {
    FillTaskRow(items->Insert(position), task, slot, files, RowWaiting);
  } catch (...) {
    // EndUpdate runs on the error path too, so the list never stays locked for updates.
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

std::wstring RowCell(TUniListItem* row, int sub)
{
  TWideSubItems* items = row->SubItems();
  return sub < items->Count() ? items->Get(sub) : std::wstring();
}

void SetRowCell(TUniListItem* row, int sub, const std::wstring& text)
{
  TWideSubItems* items = row->SubItems();
  while (items->Count() <= sub) items->Add(L"");
  items->Put(sub, text);
}

std::wstring RowState(TUniListItem* row)
{
  // Sub-items leave out the caption, so column 8 ("状态") is sub-item 7.
  constexpr int StateColumn = 7;
  const std::wstring text = Trim(RowCell(row, StateColumn));
  // A note may follow the state word ("下载中 (无响应)").
  return text.substr(0, text.find_first_of(L" \t"));
}

