/*
 * Decides from an answer's head where its body may go, so that the partial file stays a prefix of
 * one version of the resource. HeaderValue and ReadContentRange parse the head. TValidator
 * compares the ETag and the date of two versions. PlanBody joins the request and the answer into a
 * TBodyPlan, and PlanRangeRefused answers a 416.
 */
#include "engine/ResumePlan.h"

#include "platform/Strings.h"
#include "platform/SysUtils.h"

namespace {

// A decimal number of at most 18 digits; -1 when the text is not one.
int64_t Number(std::string_view text)
{
  // Eighteen digits stay below the int64 limit, so the loop cannot overflow. Signs and blanks fail
  // the digit test.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

std::string_view Strip(std::string_view text)
{
  size_t from = text.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  size_t to = text.find_last_not_of(" \t");
  return text.substr(from, to - from + 1);
}

std::string WithoutWeakMark(const std::string& etag)
{
  return etag.rfind("W/", 0) == 0 ? etag.substr(2) : etag;
}

}  // namespace

std::string HeaderValue(TStringList& headers, std::string_view name)
{
  // Names are compared lowercased and stripped; the first matching line wins, and lines without a
  // colon are skipped.
  const std::string wanted = LowerCase(name);
  for (int i = 0; i < headers.Count(); ++i) {
    const std::string line = headers[i];
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (LowerCase(Strip(std::string_view(line).substr(0, colon))) == wanted)
      return std::string(Strip(std::string_view(line).substr(colon + 1)));
  }
  return {};
}

TContentRange ReadContentRange(TStringList& headers)
{
  TContentRange range;
  const std::string value = HeaderValue(headers, "content-range");
  if (value.empty()) return range;
  // Any Content-Range line sets present, even a malformed one, so that PlanBody refuses the body
  // rather than read it as a whole resource.
  range.present = true;
  std::string_view rest(value);
  if (LowerCase(rest.substr(0, 5)) != "bytes" || rest.size() < 6 || (rest[5] != ' ' && rest[5] != '=')) return range;
  rest = Strip(rest.substr(6));
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return range;
  std::string_view span = Strip(rest.substr(0, slash));
  std::string_view total = Strip(rest.substr(slash + 1));
  if (total != "*") {
    range.total = Number(total);
    if (range.total < 0) return range;
  }
  if (span == "*") return range;
  size_t dash = span.find('-');
  if (dash == std::string_view::npos) return range;
  int64_t first = Number(Strip(span.substr(0, dash)));
  int64_t last = Number(Strip(span.substr(dash + 1)));
  // "bytes 100-199/150" is rejected because last is not below total.
  if (first < 0 || last < first || (range.total >= 0 && last >= range.total)) return range;
  range.hasRange = true;
  range.first = first;
  range.last = last;
  return range;
}

std::string TValidator::IfRange() const
{
  // A weak tag may not be sent as a condition on a range.
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return lastModified;
}

bool TValidator::Differs(const TValidator& other) const
{
  // Weak marks are ignored when comparing tags. If neither tags nor dates exist on both sides, the
  // versions count as the same.
  if (!etag.empty() && !other.etag.empty()) return WithoutWeakMark(etag) != WithoutWeakMark(other.etag);
  if (!lastModified.empty() && !other.lastModified.empty()) return lastModified != other.lastModified;
  return false;
}

TBodyPlan PlanBody(const TResumeRequest& request, const TAnswerHead& answer)
{
  TBodyPlan plan;
  // Any other status leaves the default action, Refuse.
  if (answer.status != 200 && answer.status != 206) return plan;

  if (answer.range.present || answer.status == 206) {
    // The body is the part the Content-Range names, whatever the status.
    const TContentRange& range = answer.range;
    if (!range.hasRange) return plan;
    // A range of 100-199 with a Content-Length of 50 is refused.
    if (answer.contentLength >= 0 && answer.contentLength != range.last - range.first + 1) return plan;
    if (range.total >= 0 && range.total < request.held) {
      plan.action = TBodyAction::StartOver;
      plan.reason = TDropReason::TooLong;
      return plan;
    }
    if (request.validator.Differs(answer.validator)) {
      plan.action = TBodyAction::StartOver;
      plan.reason = TDropReason::Changed;
      return plan;
    }
    // Held 500 with a range starting at 600 leaves a gap. Without a ranged request, the plan stays
    // Refuse.
    if (range.first > request.held) {
      // A gap between the file and the body: the start is needed.
      if (request.ranged) plan.action = TBodyAction::AskWithoutRange;
      return plan;
    }
    plan.action = TBodyAction::Place;
    plan.keep = request.held;
    // Held 500 with "bytes 400-999/1000" gives keep 500, skip 100, end 1000 and total 1000.
    plan.skip = request.held - range.first;
    plan.end = range.last + 1;
    plan.total = range.total;
    return plan;
  }

  // A 200 without a range is the resource from its first byte.
  plan.action = TBodyAction::Place;
  plan.keep = 0;
  plan.total = answer.contentLength;
  // A reason is set only when bytes were held. If-Range was sent and still a 200 came back, so the
  // server judged the version changed.
  if (request.held > 0)
    plan.reason = request.ifRange || request.validator.Differs(answer.validator) ? TDropReason::Changed
                                                                                : TDropReason::NotResumed;
  return plan;
}

TRangeRefusal PlanRangeRefused(int64_t held, bool ranged, int64_t total, int64_t probeSize)
{
  if (!ranged) return TRangeRefusal::Fail;
  // A HEAD size is trusted only when the 416 names no total and the size fits within held: held
  // 1000 with probe 1000 gives Finished, while probe 2000 asks again.
  if (total < 0 && probeSize > 0 && probeSize <= held) total = probeSize;
  if (total >= 0) {
    if (total == held) return TRangeRefusal::Finished;
    if (total < held) return TRangeRefusal::StartOver;
  }
  return TRangeRefusal::AskWithoutRange;
}
