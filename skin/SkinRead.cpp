/*
 * Reads a skin package. LoadFromStream unpacks the outer compressed layer, then checks each length
 * in the header, name list and size table against the bytes actually present. Only after every
 * check does it replace the reader's names, sizes, offsets and data together, so a failed load
 * leaves the previous package in place. Entries are found by lower-cased name and handed out from
 * one memory stream by their offsets. Notices to the user go through an atomic handler that
 * SetSkinMessageProc swaps.
 */
#include "skin/SkinRead.h"

#include <atomic>

#include "skin/WinConvert.h"

namespace {

uint32_t GetU32(const uint8_t* p)
{
  // Little-endian whatever the host: byte 0 is the lowest.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int ExtraBlockSize(uint32_t version)
{
  // Bytes to skip after the 16-byte header for each known version; any other version gives -1.
  switch (version) {
    case 20000:
      return 0;
    case 30000:
      return 256;
    case 40000:
      return 80;
    case 50000:
      return 48;
    default:
      return -1;
  }
}

// Lines as the string list splits them (at CR, LF or CR LF), counted without
// building them, up to limit + 1.
int CountLines(std::string_view text, int limit)
{
  int lines = 0;
  // Each pass consumes one line and its CR, LF or CR LF ending. Stopping once the count passes
  // limit bounds the work. Example: "a\r\nb\n" counts 2.
  for (size_t pos = 0; pos < text.size() && lines <= limit; ++lines) {
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

void DefaultMessage(const std::wstring& text)
{
  // Titled like the program: its file name without the extension.
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring title = path;
  // If find_last_of returns npos, npos + 1 wraps to 0, so a path without a separator stays whole.
  // Likewise substr(0, npos) keeps a name that has no dot.
  title = title.substr(title.find_last_of(L"\\/") + 1);
  title = title.substr(0, title.find_last_of(L'.'));
  MessageBoxW(GetActiveWindow(), text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

// Atomic so the handler can be swapped while a load reads it.
std::atomic<TSkinMessageProc> messageProc{DefaultMessage};

}  // namespace

std::string SkinLowerCase(std::string_view s)
{
  std::string r(s);
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    // After a byte in 0x81..0xFE the next byte is skipped, so a trail byte that looks like
    // 'A'..'Z' is not lowered.
    if (c >= 0x81 && c <= 0xFE)
      ++i;  // lead byte: the next byte belongs to the same character
    else if (c >= 'A' && c <= 'Z')
      r[i] = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

TSkinMessageProc SetSkinMessageProc(TSkinMessageProc proc)
{
  // Null restores the default, so LoadFromStream never calls a null handler.
  return messageProc.exchange(proc ? proc : DefaultMessage);
}

TSkinReader::TSkinReader() : data_(std::make_unique<TMemoryStream>()) {}

TSkinReader::~TSkinReader() = default;

void TSkinReader::Unpack(TStream& source, TStream& target)
{
  source.SetPosition(0);
  target.SetSize(0);
  target.SetPosition(0);
  uint8_t sizeField[4];
  if (source.Read(sizeField, 4) != 4) throw ESkinPackageError(L"The skin package is empty or cut short");
  uint32_t size = GetU32(sizeField);
  // Checked before decoding, so a damaged size field cannot make Decode fill a huge target.
  if (size > MaxUnpackedSize)
    throw ESkinPackageError(
        Format(L"The skin package claims %u unpacked bytes, more than the %u allowed", size, MaxUnpackedSize));
  TLZH lzh(&source, &target);
  lzh.Decode(size);
}

bool TSkinReader::LoadFromStream(TStream& source)
{
  try {
    TMemoryStream unpacked;
    try {
      Unpack(source, unpacked);
    } catch (const ElzhException& e) {
      throw ESkinPackageError(Format(L"The skin package is damaged (%ls)", e.Message().c_str()));
    }
    const auto* p = static_cast<const uint8_t*>(unpacked.Memory());
    const uint64_t size = static_cast<uint64_t>(unpacked.Size());
    if (size < 16) throw ESkinPackageError(L"The skin package is damaged: its header is cut short");
    uint32_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = GetU32(p + 4 * i);

    // An unknown version is reported through the handler and returns false without throwing.
    int extra = ExtraBlockSize(header[0]);
    if (extra < 0) {
      lastError_ = OldVersionMessage;
      messageProc.load()(lastError_);
      return false;
    }
    // Positions and sums are 64-bit, so a 32-bit length near its maximum cannot wrap past the end
    // checks.
    uint64_t pos = 16 + static_cast<uint64_t>(extra);
    const uint64_t nameLength = header[1];
    if (pos + nameLength > size)
      throw ESkinPackageError(L"The skin package is damaged: its name list runs past the end");
    std::string_view nameText(reinterpret_cast<const char*>(p + pos), nameLength);
    pos += nameLength;
    // Counted first: a damaged list could otherwise make millions of names.
    if (CountLines(nameText, MaxEntries) > MaxEntries)
      throw ESkinPackageError(Format(L"The skin package names more than the %d entries it can hold", MaxEntries));
    TStringList names;
    names.SetTextStr(SkinLowerCase(nameText));
    const int count = names.Count();
    if (pos + 4 * uint64_t(count) > size)
      throw ESkinPackageError(L"The skin package is damaged: its size table runs past the end");
    std::vector<uint32_t> sizes(static_cast<size_t>(count));
    std::vector<uint64_t> offsets(static_cast<size_t>(count));
    uint64_t total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      sizes[i] = GetU32(p + pos + 4 * i);
      // Offsets accumulate the sizes: sizes 10, 0, 5 give offsets 0, 10, 10 and a total of 15.
      offsets[i] = total;
      total += sizes[i];
    }
    pos += 4 * uint64_t(count);
    // size - pos cannot underflow, because the size-table check above kept pos within size.
    if (total > size - pos)
      throw ESkinPackageError(Format(L"The skin package is damaged: its entries need %llu bytes but it holds %llu",
                                     static_cast<unsigned long long>(total),
                                     static_cast<unsigned long long>(size - pos)));

    auto data = std::make_unique<TMemoryStream>();
    data->WriteBuffer(p + pos, static_cast<int64_t>(size - pos));
    data->SetPosition(0);

    // Everything checked: take the new package.
    names_.Clear();
    names_.AddStrings(names);
    sizes_ = std::move(sizes);
    offsets_ = std::move(offsets);
    data_ = std::move(data);
    for (int i = 0; i < 4; ++i) header_[i] = header[i];
    lastError_.clear();
    return true;
  } catch (const Exception& e) {
    lastError_ = e.Message();
  } catch (const std::bad_alloc&) {
    lastError_ = L"Not enough memory to load the skin package";
  }
  return false;
}

int TSkinReader::IndexOfEntry(std::string_view name) const
{
  std::string lowered = SkinLowerCase(name);
  // A linear scan, so with duplicate names the first one wins.
  for (int i = 0; i < Count(); ++i)
    if (names_.Get(i) == lowered) return i;
  return -1;
}

std::string_view TSkinReader::EntryBytes(int index) const
{
  size_t i = static_cast<size_t>(index);
  // at() throws std::out_of_range for an index outside the table.
  return std::string_view(static_cast<const char*>(data_->Memory()) + offsets_.at(i), sizes_.at(i));
}

void TSkinReader::CopyEntry(int index, TMemoryStream& target) const
{
  std::string_view bytes = EntryBytes(index);
  target.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  target.SetPosition(0);
}

bool TSkinReader::ExtractEntry(std::string_view name, TMemoryStream& target) const
{
  target.Clear();
  int index = IndexOfEntry(name);
  if (index < 0) return false;
  CopyEntry(index, target);
  return true;
}

bool TSkinReader::FindEntry(std::string_view part, TMemoryStream& target, std::string& foundName) const
{
  target.Clear();
  for (int i = 0; i < Count(); ++i) {
    std::string name = names_.Get(i);
    // Part is not lowered here, so only lower-case text can match the stored names.
    if (name.find(part) != std::string::npos) {
      CopyEntry(i, target);
      foundName = name;
      return true;
    }
  }
  return false;
}
