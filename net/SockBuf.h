// Send buffers: TBuffer is one chunk of a socket's send queue; TBufferList
// the queue of chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Objects.h"

class TBuffer : public TObject {
  KESTR_CLASS(TBuffer, TObject)
public:
  // Capacity in bytes; below 1 means 1514.
  explicit TBuffer(int32_t size);
  ~TBuffer() override;

  // A new capacity (below 1 means 1514). Never smaller than the data held:
  // written bytes are kept.
  void SetBufSize(int32_t size);
  int32_t BufSize() const { return bufSize_; }
  // Appends up to length bytes, as many as fit; returns how many.
  int32_t Write(const void* data, int32_t length);
  // The unread bytes: their address (nil when empty) and count.
  const char* Peek(int32_t& length) const;
  // Takes up to length unread bytes out; returns how many. An emptied
  // chunk starts over at its beginning.
  int32_t Remove(int32_t length);

  int32_t WrCount() const { return wrCount_; }
  int32_t RdCount() const { return rdCount_; }
  bool Empty() const { return rdCount_ == wrCount_; }

private:
  char* buf_ = nullptr;
  int32_t bufSize_ = 0;
  int32_t wrCount_ = 0;
  int32_t rdCount_ = 0;
};

// The send queue: chunks in order, the first one being sent.
using TBufferList = std::vector<std::unique_ptr<TBuffer>>;
