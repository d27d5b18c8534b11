/*
 * Implements TBuffer as a fixed-capacity byte array with a write index and a read index. Write
 * appends at wrCount_, and Peek and Remove consume from rdCount_. When the two indices meet,
 * Remove rewinds both to zero, freeing the whole capacity again; until then the space before
 * rdCount_ is not reused.
 */
#include "net/SockBuf.h"

#include <algorithm>
#include <cstring>

namespace {
const int32_t kDefaultChunk = 1514;
}

TBuffer::TBuffer(int32_t size)
{
  SetBufSize(size);
}

TBuffer::~TBuffer()
{
  delete[] buf_;
}

void TBuffer::SetBufSize(int32_t size)
{
  if (size < 1) size = kDefaultChunk;
  // Shrinking below the written bytes would lose them.
  size = std::max(size, wrCount_);
  if (size == bufSize_) return;
  char* block = new char[size];
  // Copies from offset 0, read bytes included, so both indices stay valid in the new block.
  if (wrCount_ != rdCount_) std::memcpy(block, buf_, wrCount_);
  delete[] buf_;
  buf_ = block;
  bufSize_ = size;
}

int32_t TBuffer::Write(const void* data, int32_t length)
{
  // A negative length counts as 0; the result is limited to the free space after wrCount_.
  int32_t n = std::min(bufSize_ - wrCount_, std::max(length, 0));
  if (n <= 0) return 0;
  std::memcpy(buf_ + wrCount_, data, n);
  wrCount_ += n;
  return n;
}

const char* TBuffer::Peek(int32_t& length) const
{
  length = wrCount_ - rdCount_;
  return length > 0 ? buf_ + rdCount_ : nullptr;
}

int32_t TBuffer::Remove(int32_t length)
{
  int32_t n = std::min(std::max(length, 0), wrCount_ - rdCount_);
  rdCount_ += n;
  if (rdCount_ == wrCount_) rdCount_ = wrCount_ = 0;
  return n;
}
