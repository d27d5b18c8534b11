// Content codings of HTTP bodies: a process-wide registry of coding classes
// and, per client, THttpCodingHandler, which makes the "Accept-Encoding"
// request value and chains decoders over a response body as its
// Content-Encoding names them. Only "identity" and "*" are registered, so no
// body is transformed unless more codings are registered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Objects.h"
#include "platform/Streams.h"

KESTR_EXCEPTION(EHttpContentCodingException, Exception);

// Where a decoder (or the handler) sends bytes.
using THttpWriteProc = std::function<void(const char* data, int len)>;

// One decoder of a body. Decoders pass what they decode to their output.
class THttpContentCoding : public TObject {
  KESTR_CLASS(THttpContentCoding, TObject)
public:
  explicit THttpContentCoding(THttpWriteProc output) : output_(std::move(output)) {}

  // Class level: whether the coding can be used, and its name. The name of
  // the base rule is the class name after "THttpContentCoding";
  // EHttpContentCodingException for a class named otherwise.
  static bool GetActive() { return true; }
  static std::string GetCoding(const TClassInfo& cls);

  // Body bytes in; by default passed on unchanged.
  virtual void WriteBuffer(const char* data, int len);
  // The body has ended.
  virtual void Complete() {}

protected:
  THttpWriteProc output_;
};

// "identity": bytes unchanged.
class THttpCCodIdentity : public THttpContentCoding {
  KESTR_CLASS(THttpCCodIdentity, THttpContentCoding)
public:
  using THttpContentCoding::THttpContentCoding;
  static std::string GetCoding(const TClassInfo&) { return "identity"; }
};

// "*": bytes unchanged.
class THttpCCodStar : public THttpContentCoding {
  KESTR_CLASS(THttpCCodStar, THttpContentCoding)
public:
  using THttpContentCoding::THttpContentCoding;
  static std::string GetCoding(const TClassInfo&) { return "*"; }
};

// A coding class as the registry holds it.
struct THttpContentCodingClass {
  const TClassInfo* info = nullptr;
  bool (*getActive)() = nullptr;
  std::string (*getCoding)(const TClassInfo&) = nullptr;
  std::unique_ptr<THttpContentCoding> (*create)(THttpWriteProc output) = nullptr;

  bool Active() const { return getActive(); }
  std::string Coding() const { return getCoding(*info); }
};

template <typename T>
const THttpContentCodingClass& HttpCodingClass()
{
  static const THttpContentCodingClass cls{&T::StaticClassInfo(), &T::GetActive, &T::GetCoding,
                                           [](THttpWriteProc output) -> std::unique_ptr<THttpContentCoding> {
                                             return std::make_unique<T>(std::move(output));
                                           }};
  return cls;
}

// The registry, in registration order; at start "identity" then "*", both
// with quality 0. Handlers made later see later registrations.
void RegisterContentCoding(const THttpContentCodingClass& cls, float quality);
void UnregisterContentCoding(const THttpContentCodingClass& cls);

// One registry entry as one handler sees it.
class THttpCodingItem : public TObject {
  KESTR_CLASS(THttpCodingItem, TObject)
public:
  THttpCodingItem(const THttpContentCodingClass& cls, float quality) : cls_(&cls), quality_(quality) {}

  const THttpContentCodingClass& CodingClass() const { return *cls_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  float Quality() const { return quality_; }
  void SetQuality(float value) { quality_ = value; }
  // Enabled and usable.
  bool Active() const { return enabled_ && cls_->Active(); }

private:
  const THttpContentCodingClass* cls_;
  bool enabled_ = true;
  float quality_;
};

class THttpCodingHandler : public TObject {
  KESTR_CLASS(THttpCodingHandler, TObject)
public:
  // outputStream: the client's stream variable (may hold nil); clientData:
  // called with each piece of decoded body after it went to the stream.
  THttpCodingHandler(TStream* const* outputStream, THttpWriteProc clientData);
  ~THttpCodingHandler() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  bool UseQuality() const { return useQuality_; }
  void SetUseQuality(bool value);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  THttpCodingItem& Item(int index) { return *items_[index]; }

  // The "Accept-Encoding" value; empty when not Enabled.
  std::string GetAcceptEncoding();
  // Builds the decoder chain for a Content-Encoding value; false (and no
  // decoding) when it names a coding that is not registered.
  bool PrepareDecoders(std::string_view contentEncoding);
  // Body bytes into the chain.
  void WriteBuffer(const char* data, int len);
  // End of body: every decoder, the last made first.
  void Complete();
  int DecoderCount() const { return static_cast<int>(decoders_.size()); }

private:
  void Output(const char* data, int len);
  void FreeDecoders();

  TStream* const* outputStream_;
  THttpWriteProc clientData_;
  std::vector<std::unique_ptr<THttpCodingItem>> items_;
  std::vector<std::unique_ptr<THttpContentCoding>> decoders_;
  THttpWriteProc target_;
  std::string acceptEncoding_;
  bool recalc_ = true;
  bool enabled_ = false;
  bool useQuality_ = false;
};
