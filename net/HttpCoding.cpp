/*
 * Keeps a process-wide registry of content-coding classes with their qualities, and a handler that
 * builds the Accept-Encoding value and decodes response bodies from it. The registry is read and
 * changed only under its mutex, and readers work on a copy. Each handler copies the registry into
 * its items when it is made, so later registrations reach only new handlers. PrepareDecoders
 * builds a chain of decoders from a Content-Encoding value, WriteBuffer feeds body bytes into the
 * chain, and Complete flushes it. Decoded bytes come out in Output, which writes them to the
 * response stream and the client callback.
 */
#include "net/HttpCoding.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

struct TRegistryEntry {
  const THttpContentCodingClass* cls;
  float quality;
};

std::mutex& RegistryLock()
{
  static std::mutex lock;
  return lock;
}

// Identity and Star start with quality 0: without quality values they are left out of
// Accept-Encoding.
std::vector<TRegistryEntry>& Registry()
{
  static std::vector<TRegistryEntry> registry{{&HttpCodingClass<THttpCCodIdentity>(), 0.0f},
                                              {&HttpCodingClass<THttpCCodStar>(), 0.0f}};
  return registry;
}

// Returns a copy, so callers can iterate without holding the lock while others register or
// unregister.
std::vector<TRegistryEntry> RegistrySnapshot()
{
  std::lock_guard guard(RegistryLock());
  return Registry();
}

// "0.###" with a full stop, whatever the locale.
std::string FormatQuality(float q)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(q));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Example: 0.5 prints "0.500" and becomes "0.5"; 1.0 becomes "1." and then "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

}  // namespace

std::string THttpContentCoding::GetCoding(const TClassInfo& cls)
{
  static const std::wstring prefix = L"THttpContentCoding";
  std::wstring name = cls.name;
  // Example: "THttpContentCodingGzip" gives "Gzip"; a name that is the bare prefix, or lacks it,
  // raises.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
    throw EHttpContentCodingException(L"Invalid content coding class name: " + name);
  return WideToString(name.substr(prefix.size()));
}

void THttpContentCoding::WriteBuffer(const char* data, int len)
{
  if (output_) output_(data, len);
}

void RegisterContentCoding(const THttpContentCodingClass& cls, float quality)
{
  std::lock_guard guard(RegistryLock());
  Registry().push_back({&cls, quality});
}

void UnregisterContentCoding(const THttpContentCodingClass& cls)
{
  std::lock_guard guard(RegistryLock());
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const TRegistryEntry& e) { return e.cls == &cls; }), r.end());
}

// ---------------------------------------------------------------------------

THttpCodingHandler::THttpCodingHandler(TStream* const* outputStream, THttpWriteProc clientData)
    : outputStream_(outputStream), clientData_(std::move(clientData))
{
  for (const TRegistryEntry& e : RegistrySnapshot())
    items_.push_back(std::make_unique<THttpCodingItem>(*e.cls, e.quality));
  target_ = [this](const char* data, int len) { Output(data, len); };
}

THttpCodingHandler::~THttpCodingHandler()
{
  FreeDecoders();
}

void THttpCodingHandler::SetUseQuality(bool value)
{
  if (value == useQuality_) return;
  useQuality_ = value;
  recalc_ = true;
}

std::string THttpCodingHandler::GetAcceptEncoding()
{
  if (!enabled_) return {};
  if (!recalc_) return acceptEncoding_;
  int active = 0;
  for (const auto& item : items_)
    if (item->Active()) ++active;
  // Quality values are sent only when asked for and at least two codings are active; otherwise an
  // item with quality 0 or less is dropped.
  const bool withQuality = useQuality_ && active >= 2;
  std::string value;
  for (const auto& item : items_) {
    if (!item->Active()) continue;
    std::string coding = item->CodingClass().Coding();
    if (withQuality) {
      coding += ";q=" + FormatQuality(item->Quality());
    } else if (item->Quality() <= 0) {
      continue;
    }
    value = value.empty() ? coding : value + ", " + coding;
  }
  recalc_ = false;
  acceptEncoding_ = value;
  return value;
}

void THttpCodingHandler::FreeDecoders()
{
  decoders_.clear();
  target_ = [this](const char* data, int len) { Output(data, len); };
}

bool THttpCodingHandler::PrepareDecoders(std::string_view contentEncoding)
{
  FreeDecoders();
  if (!enabled_ || contentEncoding.empty()) return true;
  const std::vector<TRegistryEntry> registry = RegistrySnapshot();
  // Names are separated by commas and blanks.
  std::vector<std::string> names;
  std::string name;
  for (char c : contentEncoding) {
    if (c == ',' || static_cast<unsigned char>(c) <= ' ') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(name);

  for (const std::string& n : names) {
    const THttpContentCodingClass* found = nullptr;
    // The search runs from the end, so a later registration of a name shadows an earlier one.
    for (auto it = registry.rbegin(); it != registry.rend() && !found; ++it)
      if (SameText(it->cls->Coding(), n)) found = it->cls;
    // One unknown coding drops the whole chain, so nothing is half decoded.
    if (!found) {
      FreeDecoders();
      return false;
    }
    // Each new decoder writes into the chain made so far: the coding named
    // last is undone first.
    auto decoder = found->create(target_);
    THttpContentCoding* raw = decoder.get();
    decoders_.push_back(std::move(decoder));
    target_ = [raw](const char* data, int len) { raw->WriteBuffer(data, len); };
  }
  return true;
}

void THttpCodingHandler::WriteBuffer(const char* data, int len)
{
  target_(data, len);
}

void THttpCodingHandler::Complete()
{
  // The outermost decoder is completed first, so what it flushes still passes through the inner
  // decoders before they complete.
  for (auto it = decoders_.rbegin(); it != decoders_.rend(); ++it) (*it)->Complete();
}

void THttpCodingHandler::Output(const char* data, int len)
{
  if (len <= 0) return;
  // The stream is read through a pointer to the client's field, so a stream changed after
  // construction is the one written to.
  if (outputStream_ && *outputStream_) (*outputStream_)->WriteBuffer(data, len);
  if (clientData_) clientData_(data, len);
}
