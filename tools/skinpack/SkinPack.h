// The skin packer: turns a folder of bitmaps and one INI text into a skin
// package, the compressed archive the program's skin reader loads
// (skin/SkinRead). Standard C++ only, built for the build machine.
//
// Package: u32 unpacked size, then the LZHUF body of
//   u32 version, u32 name-list length L, u32 0, u32 0,
//   the version's extra block (zeros: 0, 256, 80 or 48 bytes),
//   L bytes of entry names separated by CR LF,
//   one u32 size per entry, the entry bodies back to back.
// All numbers little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace skinpack {

struct Entry {
  std::string name;   // file name with extension, e.g. "buttons.bmp"
  std::string bytes;  // the whole file
};

constexpr uint32_t DefaultVersion = 50000;
constexpr size_t MaxEntries = 1001;

// The extra-block size for a package version, or -1 for an unknown version.
int ExtraBlockSize(uint32_t version);

// The unpacked package. std::invalid_argument on an unknown version, too
// many entries, or a name that is empty or holds a line break.
std::string BuildPackage(const std::vector<Entry>& entries, uint32_t version = DefaultVersion);
// u32 size and compressed body of any unpacked bytes.
std::string Compress(std::string_view unpacked);
// Both steps.
std::string MakeSkinPackage(const std::vector<Entry>& entries, uint32_t version = DefaultVersion);

// The entries of a skin source folder: every *.bmp (each must be a bitmap
// file) in byte order of their names, then the one *.ini, last. Names must be
// ASCII. Other files are listed in `skipped`. std::runtime_error with the
// reason when the folder is not a usable skin source.
std::vector<Entry> ReadSkinFolder(const std::filesystem::path& folder, std::vector<std::string>* skipped = nullptr);

// The command line: skinpack [--version N] SOURCE_FOLDER OUTPUT_FILE.
// Writes OUTPUT_FILE through a temporary file beside it. Returns the exit
// code: 0 done, 1 failed, 2 usage.
int RunSkinPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace skinpack
