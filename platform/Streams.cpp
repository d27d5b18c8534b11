/*
 * Implements byte streams over Windows handles and over a growable heap block. TStream builds
 * Size, the all-or-exception ReadBuffer/WriteBuffer and CopyFrom on the three primitives Read,
 * Write and Seek, which each subclass overrides. THandleStream passes those primitives to the
 * Win32 file API. TFileStream opens its handle in the constructor and closes it in the destructor.
 * TMemoryStream keeps size, capacity and position over a realloc'd buffer, and its LoadFromFile
 * and SaveToFile copy a whole file through a temporary TFileStream.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

int64_t TStream::Size()
{
  // Seeking to the end yields the length, and the saved position is restored afterwards so the
  // caller sees no movement.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
  // A short count raises, including the -1 that handle streams return on failure; a zero-length
  // request never touches the stream.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(L"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(L"Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
  // A zero count means the whole source, and the source is rewound first, so bytes before its
  // current position are copied too.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t total = count;
  // Data moves through a 61440-byte stack buffer; for example, 100000 bytes go as 61440 and then
  // 38560.
  char buffer[61440];
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    count -= n;
  }
  return total;
}

int64_t THandleStream::Read(void* buffer, int64_t count)
{
  char* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // Each call is capped at 1 << 30 bytes so the count fits a DWORD; the loop runs until count is
    // reached, a read returns zero bytes, or a call fails.
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD got = 0;
    // On failure the bytes already read are reported, or -1 when none were.
    if (!ReadFile(handle_, p + done, chunk, &got, nullptr)) return done ? done : -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count)
{
  const char* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD put = 0;
    if (!WriteFile(handle_, p + done, chunk, &put, nullptr)) return done ? done : -1;
    if (put == 0) break;
    done += put;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  // The TSeekOrigin values 0, 1 and 2 are passed straight through as the move method; the result
  // is the new absolute position, or -1 on failure.
  if (!SetFilePointerEx(handle_, distance, &result, static_cast<DWORD>(origin))) return -1;
  return result.QuadPart;
}

void THandleStream::SetSize(int64_t size)
{
  // SetEndOfFile cuts the file at the handle's position, so the pointer is moved there first and
  // stays at size afterwards.
  Seek(size, soBeginning);
  if (!SetEndOfFile(handle_)) RaiseLastOSError();
}

namespace {

DWORD AccessOf(uint32_t mode)
{
  // Indexed by the two low mode bits; the value 3 yields no access rights.
  static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
  return access[mode & 3];
}

DWORD ShareOf(uint32_t mode)
{
  // Bits 4..7 pick the sharing: fmShareDenyWrite (0x20) gives 2, which lets others only read,
  // while exclusive, compat and unknown values share nothing.
  switch ((mode & 0xF0) >> 4) {
    case 2:
      return FILE_SHARE_READ;
    case 3:
      return FILE_SHARE_WRITE;
    case 4:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

}  // namespace

TFileStream::TFileStream(const std::wstring& fileName, uint32_t mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(fileName)
{
  // fmCreate is compared as a whole value before any bit field is read; it creates or truncates
  // the file for reading and writing, with no sharing.
  if (mode == fmCreate) {
    handle_ = CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
      throw EFCreateError(L"Cannot create file \"" + fileName + L"\". " + SysErrorMessage(GetLastError()));
  } else {
    handle_ = CreateFileW(fileName.c_str(), AccessOf(mode), ShareOf(mode), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
      throw EFOpenError(L"Cannot open file \"" + fileName + L"\". " + SysErrorMessage(GetLastError()));
  }
}

TFileStream::~TFileStream()
{
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

TMemoryStream::~TMemoryStream()
{
  std::free(memory_);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
  // A position outside 0..size reads nothing rather than failing.
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
  if (count <= 0 || position_ < 0) return 0;
  int64_t end = position_ + count;
  // Growth adds at least half the current capacity plus 8192; for example, capacity 10000 and a
  // write ending at 10001 grows to 23192.
  if (end > capacity_) SetCapacity(std::max(end, capacity_ + capacity_ / 2 + 8192));
  // A write after a seek past the end extends size over the gap, and the gap's bytes are not
  // cleared.
  if (end > size_) size_ = end;
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
  switch (origin) {
    case soBeginning:
      position_ = offset;
      break;
    case soCurrent:
      position_ += offset;
      break;
    case soEnd:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
  // Shrinking keeps the capacity; only growth reallocates.
  if (size > capacity_) SetCapacity(size);
  size_ = size;
  if (position_ > size) position_ = size;
}

void TMemoryStream::SetCapacity(int64_t capacity)
{
  if (capacity > INT32_MAX) throw EOutOfResources(L"Out of memory while expanding memory stream");
  // A zero capacity still asks for one byte, so a successful call leaves memory_ non-null.
  void* p = std::realloc(memory_, static_cast<size_t>(capacity ? capacity : 1));
  if (!p) throw EOutOfResources(L"Out of memory while expanding memory stream");
  memory_ = static_cast<char*>(p);
  capacity_ = capacity;
}

void TMemoryStream::Clear()
{
  std::free(memory_);
  memory_ = nullptr;
  size_ = capacity_ = position_ = 0;
}

void TMemoryStream::Rewind()
{
  size_ = position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream)
{
  // The buffer is sized to the source's full length for one exact read, and the position ends at 0
  // so the data can be read at once.
  stream.SetPosition(0);
  int64_t n = stream.Size();
  SetSize(n);
  if (n) stream.ReadBuffer(memory_, n);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::wstring& fileName)
{
  // The file is opened for reading while other openers may only read.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& stream)
{
  // Writes the whole content from offset 0, whatever the current position.
  if (size_) stream.WriteBuffer(memory_, size_);
}

void TMemoryStream::SaveToFile(const std::wstring& fileName)
{
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}
