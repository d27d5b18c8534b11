/*
 * Keeps the server settings and the install folder behind one mutex, handing out copies so that
 * readers on any thread see a consistent set. LoadServerSettings reads tagged lines into the
 * settings and writes the text back to the settings file; LoadServerSettingsFile feeds it the
 * file's text, and LoadInstallDir fills the install folder from the registry.
 */
#include "engine/ServerSettings.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

std::atomic<int> CacheSizeMB{0};

namespace {

// Guards both Settings() and InstallDirValue().
std::mutex settingsLock;
TServerSettings& Settings()
{
  static TServerSettings settings;
  return settings;
}

std::wstring& FileNameOverride()
{
  static std::wstring name;
  return name;
}

std::string& InstallDirValue()
{
  static std::string value;
  return value;
}

// The tags in the order they are looked for, each with its setting.
struct TagField {
  const char* tag;
  std::string TServerSettings::*field;
};
// Every tag is searched for in every line, so a line holding two tags sets both fields. A tag on a
// later line overrides an earlier one.
const TagField kTags[] = {
    {"<S>", &TServerSettings::ServerTagS},   {"<Z>", &TServerSettings::ServerTagZ},
    {"<E>", &TServerSettings::ServerTagE},   {"<F>", &TServerSettings::ServerTagF},
    {"<P>", &TServerSettings::ServerTagP},   {"<L>", &TServerSettings::ServerTagL},
    {"<M>", &TServerSettings::ServerTagM},   {"<V>", &TServerSettings::ServerTagV},
    {"<D>", &TServerSettings::ServerTagD},   {"<MM>", &TServerSettings::ServerTagMM},
    {"<VV>", &TServerSettings::ServerTagVV}, {"<DD>", &TServerSettings::ServerTagDD},
    {"<MK>", &TServerSettings::ServerTagMK}, {"<VK>", &TServerSettings::ServerTagVK},
    {"<DK>", &TServerSettings::ServerTagDK},
};

}  // namespace

TServerSettings ServerSettings()
{
  std::lock_guard guard(settingsLock);
  return Settings();
}

void SetServerSettings(const TServerSettings& settings)
{
  std::lock_guard guard(settingsLock);
  Settings() = settings;
}

bool ExtensionInList(std::string_view list, std::string_view ext)
{
  if (ext.empty()) return false;
  // The "@@" on both sides keeps ".rm" from matching inside "@@.rmvb@@".
  std::string needle = "@@" + std::string(ext) + "@@";
  return list.find(needle) != std::string_view::npos;
}

std::wstring ServerSettingsFileName()
{
  if (!FileNameOverride().empty()) return FileNameOverride();
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return WideExtractFilePath(std::wstring(path, n)) + L"getset.bak";
}

void SetServerSettingsFileName(const std::wstring& fileName)
{
  FileNameOverride() = fileName;
}

void LoadServerSettings(const std::wstring& text)
{
  try {
    TUniStringList lines;
    lines.SetTextStr(text);
    std::string narrow;
    for (int i = 0; i < lines.Count(); ++i) {
      // Tags are matched in the trimmed line, while the file is rewritten from the untrimmed lines
      // joined by "\r\n".
      std::string line = Trim(WideToString(lines.Get(i)));
      narrow += WideToString(lines.Get(i)) + "\r\n";
      if (line.empty()) continue;
      // Locked per line, so a reader never sees half of one line's changes.
      std::lock_guard guard(settingsLock);
      for (const auto& t : kTags) {
        size_t p = line.find(t.tag);
        // The value is the rest of the line after the tag, e.g. "<Z>3" sets ServerTagZ to "3".
        if (p != std::string::npos) Settings().*t.field = line.substr(p + std::strlen(t.tag));
      }
    }
    // Rewritten even when no line was kept, which leaves an empty file.
    SaveFileReplacing(ServerSettingsFileName(), [&](TStream& stream) {
      if (!narrow.empty()) stream.WriteBuffer(narrow.data(), static_cast<int64_t>(narrow.size()));
    });
  } catch (...) {
    // Settings already read stay in force; start-up restores the lists.
  }
}

void LoadServerSettingsFile()
{
  try {
    std::wstring name = ServerSettingsFileName();
    if (!WideFileExists(name)) return;
    TUniStringList lines;
    lines.LoadFromFile(name);
    LoadServerSettings(lines.GetTextStr());
  } catch (const Exception&) {
  }
}

std::string InstallDir()
{
  std::lock_guard guard(settingsLock);
  return InstallDirValue();
}

void LoadInstallDir()
{
  // Stays empty when the key or value is missing or the read throws. The registry is read outside
  // the lock.
  std::string value;
  try {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (reg.OpenKeyReadOnly(L"Software\\kestr") && reg.ValueExists(L"path"))
      value = WideToString(reg.ReadString(L"path"));
  } catch (const Exception&) {
  }
  std::lock_guard guard(settingsLock);
  InstallDirValue() = value;
}
