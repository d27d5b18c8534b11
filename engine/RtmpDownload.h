// The RTMP road of the download worker: an address that begins with "rtmp"
// is handed to the external RTMP tool, whose console output is read through
// a pipe for progress. Before a resumed run the partial file is cut back to
// its last complete FLV tag or MP4 box. (The worker's own steps of this
// road are in RtmpDownload.cpp.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The tool's folder, "C:\\kestr\\", unless another was set (tests); it ends
// in "\\".
std::string RtmpToolFolder();
void SetRtmpToolFolder(const std::string& folder);
// The tool: the folder's "kestr_downtool.exe".
std::string RtmpToolPath();
// Fetches the tool from the update folder into RtmpToolPath() unless it is
// there; true when it is there afterwards. One fetch at a time: a worker
// waits for a fetch already running, the main thread leaves it to that one.
// The fetch is given up when giveUp says so (polled) or when nothing
// arrives for the worker's stall time.
bool FetchRtmpTool(const std::function<bool()>& giveUp = {});

// Cuts an incomplete last FLV tag off the file: it then ends with the size
// field of its last whole tag. Only the tags' heads are read. False when
// the file cannot be read or cut.
bool FixRtmpFlv(const std::wstring& fileName);
// Cuts an incomplete last top-level MP4 box off the file. A box of size 0
// (to the end of the file) or 1 (64-bit size) ends the walk. Only the
// boxes' heads are read; false when the file cannot be read or cut.
bool FixRtmpMp4(const std::wstring& fileName);
// Shortens the file by its last n bytes (in place).
bool TruncateFileTail(const std::wstring& fileName, int64_t n);
