/*
 * Maps a module resource found by name or numeric id and type. Reads copy from the mapped bytes at
 * a private position, writes always raise, and seeking is clamped at zero.
 */
#include "platform/ResourceStream.h"

#include <algorithm>
#include <cstring>

TResourceStream::TResourceStream(HINSTANCE instance, const std::wstring& name, const wchar_t* type)
{
  Open(instance, name.c_str(), type, name);
}

TResourceStream::TResourceStream(HINSTANCE instance, int id, const wchar_t* type)
{
  // The id is shown as decimal text in the not-found message.
  Open(instance, MAKEINTRESOURCEW(id), type, IntToStrW(id));
}

bool TResourceStream::Exists(HINSTANCE instance, const std::wstring& name, const wchar_t* type)
{
  return FindResourceW(instance ? instance : GetModuleHandleW(nullptr), name.c_str(), type) != nullptr;
}

void TResourceStream::Open(HINSTANCE instance, const wchar_t* name, const wchar_t* type, const std::wstring& shownName)
{
  if (!instance) instance = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(instance, name, type);
  if (!info) throw EResNotFound(L"Resource " + shownName + L" not found");
  HGLOBAL global = LoadResource(instance, info);
  if (!global) throw EResNotFound(L"Resource " + shownName + L" not found");
  // The bytes are not copied; a null lock gives a size of 0 and so an empty stream.
  data_ = static_cast<const char*>(LockResource(global));
  size_ = data_ ? SizeofResource(instance, info) : 0;
}

int64_t TResourceStream::Read(void* buffer, int64_t count)
{
  // Clamps to what is left and treats a negative count as 0. Example: size 10, position 8 and
  // count 5 read 2 bytes; at or past the end a read returns 0.
  int64_t n = std::clamp<int64_t>(size_ - position_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TResourceStream::Write(const void*, int64_t)
{
  throw EStreamError(L"Can't write to a read-only resource stream");
}

int64_t TResourceStream::Seek(int64_t offset, TSeekOrigin origin)
{
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
  // Positions before 0 become 0. Positions past the end are kept, and reads from there return
  // nothing.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}
