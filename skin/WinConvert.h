// LZHUF decompression (LZSS over a 4 KB ring with adaptive Huffman coding),
// the compression of skin packages.
#pragma once

#include <cstdint>

#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "skin/LzhTables.h"
#include "skin/LzhTree.h"

KESTR_EXCEPTION(ElzhException, Exception);

// One decompression: reads the compressed body from Input and appends the
// unpacked bytes to Output (neither stream is owned).
class TLZH : public TObject {
  KESTR_CLASS(TLZH, TObject)
public:
  TLZH(TStream* input, TStream* output);

  // Produces exactly unpackedSize bytes from the input's current position.
  // ElzhException when the compressed data ends before that many bytes are
  // decoded (a truncated or damaged body).
  void Decode(uint32_t unpackedSize);

protected:
  // Copies at most count bytes from the input; fewer when fewer remain.
  int ReadBytes(uint8_t* buffer, int count);
  // Appends count bytes to the output.
  void WriteBytes(const uint8_t* buffer, int count);

private:
  void Refill();
  int GetBit();
  int GetByte();
  int DecodeChar();
  int DecodePosition();
  void Put(uint8_t c);
  void Flush();

  TStream* input_;
  TStream* output_;

  // Bit reader: a 16-bit buffer, most significant bit first. Bytes past the
  // end of the input read as zero padding; realBits_ counts the buffered bits
  // that came from the input, so reading padding is detected.
  uint32_t bitBuf_ = 0;
  int bitCount_ = 0;
  int realBits_ = 0;
  uint8_t inBuf_[4096];
  int inPos_ = 0;
  int inLen_ = 0;
  bool inEnd_ = false;

  uint8_t outBuf_[4096];
  int outLen_ = 0;

  uint8_t ring_[lzh::N + lzh::F - 1];
  lzh::HuffTree tree_;
};
