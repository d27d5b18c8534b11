/*
 * Builds skin packages. ReadSkinFolder collects the bitmaps sorted by name, with the single INI
 * last. BuildPackage lays out the header, the zeroed extra block, the CR LF name list, the size
 * table and the bodies. Compress puts the unpacked size in front of the LZHUF body. RunSkinPack
 * parses the command line, runs these steps in order, and writes the result through a temporary
 * file that is renamed to the target.
 */
#include "tools/skinpack/SkinPack.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tools/skinpack/LzhEncoder.h"

namespace fs = std::filesystem;

namespace skinpack {
namespace {

// Writes the low 32 bits in little-endian order; any higher bits are dropped. BuildPackage and
// Compress check sizes against UINT32_MAX before writing.
void PutU32(std::string& out, uint64_t value)
{
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Only the name is lower-cased, so ext must be passed in lower case. Example: "A.BMP" matches
// ".bmp". The name must be longer than ext, so a file called just ".bmp" does not match.
bool HasExtension(const std::string& name, std::string_view ext)
{
  if (name.size() <= ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i) {
    char c = name[name.size() - ext.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  // Only a hard stream error is reported here, as a failed read of that path.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return s.str();
}

}  // namespace

int ExtraBlockSize(uint32_t version)
{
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

std::string BuildPackage(const std::vector<Entry>& entries, uint32_t version)
{
  int extra = ExtraBlockSize(version);
  if (extra < 0) throw std::invalid_argument("unknown package version " + std::to_string(version));
  if (entries.size() > MaxEntries)
    throw std::invalid_argument("a package holds at most " + std::to_string(MaxEntries) + " entries");
  std::string names;
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // Names are joined with CR LF, so a name containing either character would read back as
    // several names.
    if (e.name.empty() || e.name.find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument("entry name \"" + e.name + "\" is empty or holds a line break");
    if (i > 0) names += "\r\n";
    names += e.name;
    total += e.bytes.size();
  }
  // The sum is the whole unpacked size: bodies, names, 4 bytes per entry, 16 header bytes and the
  // extra block. It must fit in a u32 because Compress stores it as one. Example: two 100-byte
  // entries "a.bmp" and "s.ini" (12 name bytes) at version 50000 give 200 + 12 + 8 + 16 + 48 =
  // 284.
  if (total + names.size() + 4 * entries.size() + 16 + static_cast<size_t>(extra) > UINT32_MAX)
    throw std::invalid_argument("package too large");

  std::string out;
  PutU32(out, version);
  PutU32(out, names.size());
  PutU32(out, 0);
  PutU32(out, 0);
  out.append(static_cast<size_t>(extra), '\0');
  out += names;
  // All sizes come first, then all bodies, each in the same order as the names.
  for (const Entry& e : entries) PutU32(out, e.bytes.size());
  for (const Entry& e : entries) out += e.bytes;
  return out;
}

std::string Compress(std::string_view unpacked)
{
  if (unpacked.size() > UINT32_MAX) throw std::invalid_argument("data too large");
  std::string out;
  PutU32(out, unpacked.size());
  out += LzhCompress(unpacked);
  return out;
}

std::string MakeSkinPackage(const std::vector<Entry>& entries, uint32_t version)
{
  return Compress(BuildPackage(entries, version));
}

std::vector<Entry> ReadSkinFolder(const fs::path& folder, std::vector<std::string>* skipped)
{
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path report as "not a folder" instead of
  // throwing a filesystem_error.
  if (!fs::is_directory(folder, ec)) throw std::runtime_error(folder.string() + " is not a folder");

  std::vector<std::string> bitmaps, inis;
  for (const auto& item : fs::directory_iterator(folder)) {
    std::string name = item.path().filename().string();
    bool bmp = HasExtension(name, ".bmp"), ini = HasExtension(name, ".ini");
    // Items that are not regular files are listed in `skipped` as well, even when their names end
    // in .bmp or .ini.
    if ((!bmp && !ini) || !item.is_regular_file()) {
      if (skipped) skipped->push_back(name);
      continue;
    }
    // Entry names are code page 936 text in the package; ASCII means the same there.
    for (unsigned char c : name)
      if (c < 0x20 || c > 0x7E) throw std::runtime_error("file name \"" + name + "\" is not plain ASCII");
    (bmp ? bitmaps : inis).push_back(name);
  }
  if (inis.size() != 1)
    throw std::runtime_error(folder.string() + " must hold exactly one .ini file, it holds " +
                             std::to_string(inis.size()));
  // std::string compares bytes, so "B.bmp" sorts before "a.bmp".
  std::sort(bitmaps.begin(), bitmaps.end());

  std::vector<Entry> entries;
  for (const auto& name : bitmaps) {
    Entry e{name, ReadFile(folder / name)};
    // 14 bytes is the size of a bitmap file header, and the file must start with "BM".
    if (e.bytes.size() < 14 || e.bytes.compare(0, 2, "BM") != 0)
      throw std::runtime_error(name + " is not a bitmap file");
    entries.push_back(std::move(e));
  }
  Entry ini{inis[0], ReadFile(folder / inis[0])};
  // The reader takes the INI as code page 936 text; a UTF-8 mark would spoil its first line.
  if (ini.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    throw std::runtime_error(inis[0] + " starts with a UTF-8 byte-order mark; save it as plain text");
  entries.push_back(std::move(ini));
  // With MaxEntries at 1001, this allows up to 1000 bitmaps plus the INI.
  if (entries.size() > MaxEntries)
    throw std::runtime_error("a package holds at most " + std::to_string(MaxEntries) + " entries");
  return entries;
}

int RunSkinPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
  const char* usage =
      "usage: skinpack [--version N] SOURCE_FOLDER OUTPUT_FILE\n"
      "Packs every .bmp of SOURCE_FOLDER (in name order) and its one .ini (last)\n"
      "into a skin package. N is 20000, 30000, 40000 or 50000 (the default).\n";
  uint32_t version = DefaultVersion;
  std::vector<std::string> positional;
  // Options may appear anywhere among the arguments. A lone "-" counts as positional because
  // option detection needs at least two characters.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      out << usage;
      return 0;
    }
    if (a == "--version") {
      if (i + 1 >= args.size()) {
        err << usage;
        return 2;
      }
      const std::string& v = args[++i];
      char* end = nullptr;
      unsigned long n = std::strtoul(v.c_str(), &end, 10);
      // The value is rejected if it is empty, has trailing characters, exceeds u32, or names a
      // version with no extra-block size. All of these exit with code 2.
      if (v.empty() || *end != '\0' || n > UINT32_MAX || ExtraBlockSize(static_cast<uint32_t>(n)) < 0) {
        err << "skinpack: unknown package version " << v << "\n";
        return 2;
      }
      version = static_cast<uint32_t>(n);
    } else if (a.size() > 1 && a[0] == '-') {
      err << "skinpack: unknown option " << a << "\n" << usage;
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    err << usage;
    return 2;
  }

  fs::path target(positional[1]);
  fs::path temp = target;
  temp += ".tmp";
  try {
    std::vector<std::string> skipped;
    std::vector<Entry> entries = ReadSkinFolder(positional[0], &skipped);
    for (const auto& name : skipped) err << "skinpack: skipping " << name << " (neither .bmp nor .ini)\n";
    std::string package = MakeSkinPackage(entries, version);
    {
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      if (!file) throw std::runtime_error("cannot create " + temp.string());
      file.write(package.data(), static_cast<std::streamsize>(package.size()));
      file.close();
      if (!file) throw std::runtime_error("cannot write " + temp.string());
    }
    // The rename happens only after the temporary file is fully written and closed. On any
    // exception the catch below deletes the temporary file.
    fs::rename(temp, target);
    out << "skinpack: " << target.string() << ": " << entries.size() << " entries, " << package.size() << " bytes\n";
    return 0;
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(temp, ec);
    err << "skinpack: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace skinpack
