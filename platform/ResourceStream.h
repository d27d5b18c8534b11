// A read-only stream over a resource of a module (layouts, bitmaps, data).
#pragma once

#include <string>

#include "platform/Streams.h"

class TResourceStream : public TStream {
  KESTR_CLASS(TResourceStream, TStream)
public:
  // instance nil: the executable. EResNotFound "Resource %s not found" when
  // the module has no such resource.
  TResourceStream(HINSTANCE instance, const std::wstring& name, const wchar_t* type);
  TResourceStream(HINSTANCE instance, int id, const wchar_t* type);

  // Whether the module holds the resource.
  static bool Exists(HINSTANCE instance, const std::wstring& name, const wchar_t* type);

  int64_t Read(void* buffer, int64_t count) override;
  // EStreamError: resources cannot be written.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  const void* Memory() const { return data_; }

private:
  void Open(HINSTANCE instance, const wchar_t* name, const wchar_t* type, const std::wstring& shownName);
  const char* data_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};
