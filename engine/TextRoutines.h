// Marker-based text extraction for the page parsers and the download worker,
// and the readers of progress in the console output of the external tools.
// All text is narrow (the system code page).
#pragma once

#include <string>
#include <string_view>

// From the 1-based `position` on (0 counts as 1): the first `start`, then the
// first `end` after it. result := the text between them, trimmed; position :=
// the index just after `end`. When a marker is missing: result empty,
// position 0. Markers never match inside a double-byte character.
void ExtractBetween(std::string_view text, std::string_view start, std::string_view end, std::string& result,
                    int& position);
std::string ExtractFirstBetween(std::string_view text, std::string_view start, std::string_view end);
// The text between the first "K=" and the next ".".
std::string ExtractKValue(std::string_view address);
// Whether the tool's output mentions an error.
bool OutputHasError(std::string_view text);

// Converter progress and total duration in hundredths of a second; -1 when
// the line holds none, 0 when it holds an unreadable one.
int ParseFfmpegTime(std::string_view text);
int ParseFfmpegDuration(std::string_view text);

// RTMP tool progress: kilobytes (of 1000 bytes) so far, and the total
// estimated from the percentage in parentheses; -1.0 when absent.
double ParseRtmpKilobytes(std::string_view text);
double ParseRtmpTotal(std::string_view text, double kilobytes);
