// LZHUF compression for the skin packer: the exact counterpart of the
// program's decompressor (skin/WinConvert). Standard C++ only: the packer is
// built for the build machine, and the tests build the same code for Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skin/LzhTree.h"

namespace skinpack {

// Writes the code stream symbol by symbol. Adaptive: every symbol changes
// the Huffman tree exactly as the decoder's copy of it changes.
class LzhEncoder {
public:
  LzhEncoder();

  void Literal(uint8_t byte) { EncodeChar(byte); }
  // A copy of `length` (3..60) bytes starting `back` (1..4096) bytes behind
  // the write position; the copy may overlap the bytes it produces.
  void Match(int length, int back);
  // The code bytes so far plus the last partial byte padded with zero bits.
  std::string Finish() const;
  // Symbols coded so far.
  uint64_t SymbolCount() const { return symbols_; }

private:
  void EncodeChar(unsigned c);
  void EncodePosition(unsigned distance);
  void PutBits(uint32_t bits, int count);

  std::string out_;
  uint32_t pending_ = 0;  // bits not yet in out_, right-aligned
  int pendingCount_ = 0;
  uint64_t symbols_ = 0;
  lzh::HuffTree tree_;
};

// The compressed body for data: greedy longest matches through hash chains
// over the 4 KB window (the blanks that fill the ring at the start included).
std::string LzhCompress(std::string_view data);

}  // namespace skinpack
