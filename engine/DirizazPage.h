// DirIzaz watch pages are read by the program itself: the video's title and
// the formats the page offers, as readable labels and media addresses (entry
// k of the label list and entry k of the address list belong together).
// Runs on the main thread; its waits keep the windows alive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/HttpText.h"

class TStrings;

// The longest a whole page read takes, its retries and passes included, in
// milliseconds (60 s; tests shorten it).
extern int PageReadTimeLimitMs;

// -1 while a page parse may go on, 0 once the user cancelled it. Set by
// ParseDirizazPage on entry; cleared only by the cancel of the parse-progress
// window.
extern std::atomic<int32_t> PageParseActive;

// One fetch of an address into text (a fetch may answer just true or false).
using TPageFetch = std::function<TTextFetchResult(const std::string& address, std::string& text)>;

// Fetches the page, and while that fails and the parse is not cancelled
// tries again after a pause of a second, at most 7 fetches in all, within
// PageReadTimeLimitMs; an answer that can never do (too large, media, an
// address that cannot be fetched) is not asked for again, nor one saying
// the page is not there (404, 410). The text is what
// the last fetch left; it is emptied by a cancel during a pause and by an
// exception. Gives the last fetch's result. `fetch` defaults to the proxied
// text fetch with its own agent, limited to the time left.
TTextFetchResult FetchPageRetry(const std::string& address, std::string& text, const TPageFetch& fetch = {});

// Clears the list, then appends each piece of the text cut at every
// delimiter, empty pieces included (an empty text gives one empty entry).
void SplitToStrings(std::string_view text, char delimiter, TStrings& list);

// The title of a watch page as sent (UTF-8), in the system code page, its
// controls made blanks and cut to TitleLimit (never within a
// character); "Dirizaz Video" when the page names none.
std::string DirizazPageTitle(std::string_view page);

// Reads the page's "fmt_list" and "url_encoded_fmt_stream_map" values and
// appends a label and an address for each format that has both. False (and
// nothing appended) when either value is missing or blank; EConvertError for
// a malformed escape in a value.
bool ReadDirizazFormats(std::string_view page, TStrings& labels, TStrings& addresses);

// Fetches the watch page (up to 3 passes of FetchPageRetry until both values
// are found, all within PageReadTimeLimitMs) and fills the title and the two
// lists. False when the page or its values cannot be had, or the user
// cancelled; true otherwise, even with no usable format. On false, `failure`
// (when given) says why: the last fetch's failure, or success when the page
// came without the values.
bool ParseDirizazPage(const std::string& address, std::string& title, TStrings& labels, TStrings& addresses,
                      const TPageFetch& fetch = {}, TTextFetchResult* failure = nullptr);
