// The skin package: one compressed archive holding the skin's bitmaps and
// its INI text. TSkinReader unpacks it and hands out entries by name.
//
// Package: u32 unpacked size U, then the LZHUF body (skin/WinConvert).
// Unpacked (little-endian): u32 version (20000, 30000, 40000 or 50000),
// u32 name-list length L, two reserved u32, an extra block skipped by
// version (0, 256, 80 or 48 bytes), L bytes of entry names (CR LF separated,
// code page 936), one u32 size per name, then the entry bodies back to back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/SysUtils.h"

// A package that cannot be read: damaged, truncated or out of bounds.
KESTR_EXCEPTION(ESkinPackageError, Exception);

// ASCII letters lowered; the second byte of a code page 936 double-byte
// character is left alone (it may look like a letter).
std::string SkinLowerCase(std::string_view s);

// Shows the reader's message to the user (the old-version notice). The
// default shows a message box; returns the handler it replaces.
using TSkinMessageProc = void (*)(const std::wstring& text);
TSkinMessageProc SetSkinMessageProc(TSkinMessageProc proc);

class TSkinReader : public TObject {
  KESTR_CLASS(TSkinReader, TObject)
public:
  static constexpr int MaxEntries = 1001;
  // Far above any real skin; keeps a damaged size field from eating memory.
  static constexpr uint32_t MaxUnpackedSize = 64u << 20;
  static constexpr const wchar_t* OldVersionMessage = L"This is Older Skin File\rPlease update to new version !";

  TSkinReader();
  ~TSkinReader() override;

  // Unpacks and splits a package, read from the start of Source. False when
  // it cannot be used: an unknown version (the user is told, see
  // SetSkinMessageProc) or a damaged package; LastError() says why, and the
  // reader keeps what it held before.
  bool LoadFromStream(TStream& source);

  // Decompresses a package's outer layer: Source from its start (u32 size,
  // body) into Target, which is emptied first. ElzhException when the body
  // ends early, ESkinPackageError when the size is out of bounds.
  static void Unpack(TStream& source, TStream& target);

  // Target := the body of the first entry named Name (compared lower-cased),
  // at position 0; left empty when there is none. Returns whether found.
  bool ExtractEntry(std::string_view name, TMemoryStream& target) const;
  // Target := the body of the first entry whose lower-cased name contains
  // Part (case-sensitive: give it in lower case), at position 0, and
  // foundName := that name; Target empty and foundName unchanged when none.
  bool FindEntry(std::string_view part, TMemoryStream& target, std::string& foundName) const;

  // The entries: names lower-cased, in package order.
  int Count() const { return static_cast<int>(sizes_.size()); }
  const TStringList& Names() const { return names_; }
  int IndexOfEntry(std::string_view name) const;
  uint32_t EntrySize(int index) const { return sizes_.at(static_cast<size_t>(index)); }
  // The bytes of one entry, valid while the reader holds this package.
  std::string_view EntryBytes(int index) const;

  uint32_t Version() const { return header_[0]; }
  const std::wstring& LastError() const { return lastError_; }

private:
  void CopyEntry(int index, TMemoryStream& target) const;

  TStringList names_;
  std::vector<uint32_t> sizes_;
  std::vector<uint64_t> offsets_;
  std::unique_ptr<TMemoryStream> data_;  // entry bodies back to back, entry 0 at position 0
  uint32_t header_[4] = {};
  std::wstring lastError_;
};
