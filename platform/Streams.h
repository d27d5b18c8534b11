// Byte streams: TStream, THandleStream, TFileStream (wide file names) and
// TMemoryStream.
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <string>

#include "platform/Objects.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File open modes: the low bits choose access, bits 4..7 sharing.
enum : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

class TStream : public TObject {
  KESTR_CLASS(TStream, TObject)
public:
  // Reads / writes up to count bytes; returns how many moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  // All or an exception: EReadError "Stream read error" / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (the whole of it from the start when 0).
  int64_t CopyFrom(TStream& source, int64_t count);
};

class THandleStream : public TStream {
  KESTR_CLASS(THandleStream, TStream)
public:
  explicit THandleStream(HANDLE handle) : handle_(handle) {}
  HANDLE Handle() const { return handle_; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

protected:
  HANDLE handle_;
};

// Opens or creates a file by its wide name; EFOpenError / EFCreateError with
// the system's reason when it cannot. The file closes with the object.
class TFileStream : public THandleStream {
  KESTR_CLASS(TFileStream, THandleStream)
public:
  TFileStream(const std::wstring& fileName, uint32_t mode);
  ~TFileStream() override;
  const std::wstring& FileName() const { return fileName_; }

private:
  std::wstring fileName_;
};

class TMemoryStream : public TStream {
  KESTR_CLASS(TMemoryStream, TStream)
public:
  ~TMemoryStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t size) override;

  void* Memory() const { return memory_; }
  // Frees the memory.
  void Clear();
  // Size and position back to 0; the memory stays for the next writes, so a
  // stream refilled again and again touches no fresh pages.
  void Rewind();
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::wstring& fileName);
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::wstring& fileName);

private:
  void SetCapacity(int64_t capacity);

  char* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
};
