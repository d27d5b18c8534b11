#include "engine/TaskRows.h"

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

const wchar_t* const MediaExtensions[] = {L".flv", L".mp4",  L".f4v", L".m4v", L".3gp",
                                          L".rm",  L".rmvb", L".wmv", L".fmv"};

struct FileState {
  bool complete = false;
  int64_t size = 0;
  std::wstring ext;
};

// A complete file wins over any partial one: its size and extension are the
// ones the finished row must show.
FileState ScanFiles(const std::wstring& base)
{
  FileState state;
  for (const wchar_t* ext : MediaExtensions) {
    int64_t size;
    if (FileSizeOnDisk(base + ext, size)) {
      state = {true, size, ext};
    }
  }
  if (state.complete) return state;
  for (const wchar_t* ext : MediaExtensions) {
    int64_t size;
    if (FileSizeOnDisk(base + ext + L".bc", size)) {
      state.size = size;
      state.ext = ext;
    }
  }
  return state;
}

}  // namespace

void InsertTaskRow(TUniListView* list, int slot, int position)
{
  Rmusic& task = Tasks[slot];
  std::shared_ptr<TStringList> tries = task.UrlTries.Get();
  if (!tries) {
    WideMessageBox(L"#22  error", Application->Title().c_str(), MB_OK);
    return;
  }
  std::wstring caption = IntToStrW(slot);
  FileState file = ScanFiles(task.Folder.Get() + task.FileName.Get());
  if (!file.ext.empty()) task.Ext = file.ext;
  std::wstring address = tries->Count() > 0 ? StringToWide((*tries)[0]) : std::wstring(NoAddress);

  TUniListItems* items = list->Items();
  items->BeginUpdate();
  try {
    TUniListItem* row = items->Insert(position);
    row->SetChecked(true);
    row->SetCaption(caption);
    TWideSubItems* sub = row->SubItems();
    sub->Add(task.Title.Get());
    sub->Add(task.Source.Get());
    sub->Add(file.complete ? StringToWide(FormatByteSize(file.size)) : L"未知");
    sub->Add(StringToWide(FormatByteSize(file.size)));
    sub->Add(file.complete ? L"100%" : L"0%");
    sub->Add(L"0.00K/s");
    sub->Add(address);
    sub->Add(file.complete ? RowDownloaded : RowWaiting);
    sub->Add(caption);
    row->SetImageIndex(file.complete ? RowImageDownloaded : RowImageWaiting);
  } catch (...) {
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
  constexpr int StateColumn = 7;
  return Trim(RowCell(row, StateColumn));
}

