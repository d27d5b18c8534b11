// The reply parsers: a text of tagged lines, in blocks from "<$>" to "<&>"
// with the vocabulary of the task list file, turned into task records.
// ParseReplyToTasks reads the parse service's replies; ParseReplyText the
// replies the resolution dialog composes for a chosen format.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Tasks.h"

// The records of the last parse service reply, in reply order.
extern std::vector<Rmusic> ParseResults;
extern int ParseResultCount;
// The records of the last composed reply, in order.
extern std::vector<Rmusic> AddResults;
extern int AddResultCount;

// The most results one service reply gives: as many as the slots reserved
// before an unresolved task can take.
inline constexpr size_t ParseResultLimit = PlaceholderSlots - 1;

// The most memory the records of one reply may take (see TReadBudget): 48
// results of 20 addresses of 300 characters each take a quarter of it.
inline constexpr size_t ReplyMemoryLimit = size_t(32) << 20;

// Rebuilds ParseResults from a reply (narrow text, code page 936). A blank
// reply changes nothing; parsing stops at ParseResultLimit results. Each
// result takes TagR and NoResume from the server settings (ServerTagS,
// ServerTagL) and has no State, TagBOM or Folder. A reply whose records
// would pass ReplyMemoryLimit raises EOutOfResources and changes nothing.
void ParseReplyToTasks(const std::string& reply);

// What the add-task dialog says about the tasks it adds.
struct TAddTaskOptions {
  std::wstring saveFolder;         // the save-folder box
  bool autoCreateFolder = false;   // "自动创建目录": a sub-folder named by <R>
  bool idInName = false;           // "使用ID作为文件名前缀"
  bool sourceInName = false;       // "使用来源作为文件名前缀"
};

// Rebuilds AddResults from a composed reply. Each result's Folder is the
// save folder as given (with the sanitised <R> value as a sub-folder when
// asked for), created when missing; TagR and NoResume are left to the
// caller. Bounded as ParseReplyToTasks is.
void ParseReplyText(const std::wstring& text, const TAddTaskOptions& options);

// Every "\", "/", "*", "?", "|", ":", double quote, "<", ">" and ";"
// replaced by "_", and every control character by a blank (a reply's
// titles, sources, ids and folder names).
std::wstring SanitiseReplyName(std::wstring text);
