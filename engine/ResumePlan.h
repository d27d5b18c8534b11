// Where the body of an answer to a download request belongs, decided from
// the answer's head before a byte of it is written: the partial file must
// stay a true prefix of the resource whatever a server or cache answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TStringList;

// The value of the first header line called `name` (any case), trimmed;
// empty when there is none.
std::string HeaderValue(TStringList& headers, std::string_view name);

// "Content-Range: bytes first-last/total", "bytes first-last/*" or
// "bytes */total". `total` is -1 when unknown.
struct TContentRange {
  bool present = false;   // the answer has a Content-Range line
  bool hasRange = false;  // it names a range (valid: first <= last < total)
  int64_t first = -1;
  int64_t last = -1;
  int64_t total = -1;
};
TContentRange ReadContentRange(TStringList& headers);

// What identifies the version of a resource the partial file holds.
struct TValidator {
  std::string etag;
  std::string lastModified;
  bool Empty() const { return etag.empty() && lastModified.empty(); }
  // The value for "If-Range": a strong ETag, else the date; empty when
  // neither can be sent.
  std::string IfRange() const;
  // Whether an answer carrying `other` is of another version than this.
  bool Differs(const TValidator& other) const;
};

// What the request asked.
struct TResumeRequest {
  int64_t held = 0;       // bytes in the partial file
  bool ranged = false;    // "Range: bytes=held-" was sent
  bool ifRange = false;   // with "If-Range"
  TValidator validator;   // of the version the partial file holds (may be empty)
};

// What the answer's head says.
struct TAnswerHead {
  int status = 0;
  int64_t contentLength = -1;
  TContentRange range;
  TValidator validator;
};

// Why the bytes held are given up.
enum class TDropReason {
  None,
  Changed,      // the resource is another version now
  TooLong,      // the partial file is longer than the resource
  NotResumed,   // the server sent the resource from its start
};

enum class TBodyAction {
  Refuse,             // not the resource's bytes: nothing is written
  Place,              // written as the plan says
  StartOver,          // the partial file is known to be wrong: empty it, ask again
  AskWithoutRange,    // the answer cannot be placed: ask once more without a range
};

struct TBodyPlan {
  TBodyAction action = TBodyAction::Refuse;
  // Place: the bytes of the partial file the body continues (`held`, or 0
  // when the file starts again); the body's first `skip` bytes repeat what
  // is kept and are dropped; the file ends at `end` at most (-1: no limit).
  int64_t keep = 0;
  int64_t skip = 0;
  int64_t end = -1;
  // The size of the resource; -1 when the answer does not say.
  int64_t total = -1;
  // Place with keep < held, or StartOver: why the held bytes go.
  TDropReason reason = TDropReason::None;
};

TBodyPlan PlanBody(const TResumeRequest& request, const TAnswerHead& answer);

// A 416 answer ("range not satisfiable"), with the total it names (-1: none)
// and the size a HEAD request gave (0 or less: none).
enum class TRangeRefusal {
  Finished,         // the partial file holds the whole resource
  StartOver,        // it is longer than the resource
  AskWithoutRange,  // a range the file could use was refused: ask whole once
  Fail,             // nothing more to learn from this answer
};
TRangeRefusal PlanRangeRefused(int64_t held, bool ranged, int64_t total, int64_t probeSize);
