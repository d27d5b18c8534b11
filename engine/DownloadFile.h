// The fetch of one address into one file that the tool downloads and the
// download worker's RTMP road use, and the update folder's addresses.
#pragma once

#include <functional>
#include <string>

class THttpClient;
struct TTextFetchResult;

// The agent sent when the caller passes none.
inline constexpr char DownloadFileAgent[] = "Mozilla/5.0 (Windows NT 6.1;rv:10.0.1) Gecko/20100101 Firefox/10.0.1";

// The update folder's address of a tool file (narrow text).
std::string UpdateFolderAddress(const std::string& fileName);

// Fetches url into fileName through the proxy settings in force; true when
// the status is 200 or 206 and the body arrived whole. The body is written
// to a temporary file beside fileName that replaces it only then, so a
// failed or cut-short fetch leaves fileName as it was and no partial file.
// Any thread; off the main thread the wait serves only the client's own
// messages.
bool DownloadFile(const std::wstring& url, const std::wstring& fileName, const std::string& agent = {});

// DownloadFile with watch called with the client just before the request
// (to follow or abort it) and with nil once the client is about to go;
// `why`, when given, learns why a fetch failed (Failed when the file was
// the cause).
bool DownloadFileWatched(const std::wstring& url, const std::wstring& fileName, const std::string& agent,
                         const std::function<void(THttpClient*)>& watch, TTextFetchResult* why = nullptr);
