// Settings the task engine reads and start-up sets: the server settings of
// getset.bak (extension lists, resume support, a default number of tasks at
// once), the cache size and the install folder named in the registry.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

// The cache size setting in megabytes; 0 until start-up sets it.
extern std::atomic<int> CacheSizeMB;

struct TServerSettings {
  std::string ServerTagS;  // copied into TagR of tasks the reply parsers add
  std::string ServerTagZ;  // default number of tasks at once
  std::string ServerTagE = "@@.flv@@.mp4@@.f4v@@.m4v@@.flx@@.hlv@@.rm@@.rmvb@@.3gp@@.wmv@@.fmv@@.flvx@@";
  std::string ServerTagF = "@@.flx@@.flvx@@.hlv@@.fmv@@";
  std::string ServerTagP = "@@";
  std::string ServerTagL;  // "1": the server does not support resuming
  // Read, kept and written back; nothing uses them.
  std::string ServerTagM, ServerTagV, ServerTagD, ServerTagMM, ServerTagVV, ServerTagDD, ServerTagMK, ServerTagVK,
      ServerTagDK;

  bool operator==(const TServerSettings&) const = default;
};

// A consistent copy of the settings in force.
TServerSettings ServerSettings();
void SetServerSettings(const TServerSettings& settings);

// Whether an extension list ("@@.a@@.b@@") holds ext (with its dot).
bool ExtensionInList(std::string_view list, std::string_view ext);

// The settings file: getset.bak in the program folder (tests name another).
std::wstring ServerSettingsFileName();
void SetServerSettingsFileName(const std::wstring& fileName);

// Parses the text of the settings file and writes the file back as narrow
// text; never raises (what was set before a failure stays set).
void LoadServerSettings(const std::wstring& text);
// Reads the settings file (byte-order mark detected) when it exists and
// passes its text to LoadServerSettings.
void LoadServerSettingsFile();

// The "path" value under HKEY_CLASSES_ROOT\Software\kestr (empty when
// missing), read by LoadInstallDir.
std::string InstallDir();
void LoadInstallDir();
