/*
 * Decompresses an LZHUF stream, driven by Decode. DecodeChar walks the adaptive Huffman tree bit
 * by bit to a symbol. Below 256 the symbol is a literal byte; otherwise it is a match length,
 * whose distance DecodePosition reads as one byte plus extra bits through the Distance lookup.
 * Every output byte goes both to a buffered writer and into the ring that matches copy from. The
 * bit reader pads past the input's end with zeros but counts real bits, so reading padding throws.
 */
#include "skin/WinConvert.h"

#include <array>
#include <cstring>

using namespace lzh;

namespace {

// For the first byte of a distance code: its upper 6 bits and the number of
// bits its code took, derived from the position-code tables.
struct DistanceTables {
  std::array<uint8_t, 256> code{};
  std::array<uint8_t, 256> len{};
};

// For each of the 64 upper values i, the code PCode[i] of length PLen[i] fills 2^(8-PLen[i])
// consecutive entries (a 3-bit code fills 32). This way any byte read at once finds its code.
constexpr DistanceTables MakeDistanceTables()
{
  DistanceTables t;
  for (int i = 0; i < 64; ++i) {
    int span = 1 << (8 - PLen[i]);
    for (int b = PCode[i]; b < PCode[i] + span; ++b) {
      t.code[static_cast<size_t>(b)] = static_cast<uint8_t>(i);
      t.len[static_cast<size_t>(b)] = PLen[i];
    }
  }
  return t;
}

constexpr DistanceTables Distance = MakeDistanceTables();

}  // namespace

TLZH::TLZH(TStream* input, TStream* output) : input_(input), output_(output) {}

int TLZH::ReadBytes(uint8_t* buffer, int count)
{
  return static_cast<int>(input_->Read(buffer, count));
}

void TLZH::WriteBytes(const uint8_t* buffer, int count)
{
  output_->WriteBuffer(buffer, count);
}

void TLZH::Refill()
{
  // Keeps more than 8 bits buffered. Each new byte lands at shift 8 - bitCount_: with 3 bits
  // buffered it shifts by 5, just below them in the 16-bit window.
  while (bitCount_ <= 8) {
    uint32_t byte = 0;
    // Once a read returns nothing, inEnd_ stays set, and zeros are fed in without raising
    // realBits_.
    if (!inEnd_ && inPos_ == inLen_) {
      inLen_ = ReadBytes(inBuf_, sizeof inBuf_);
      inPos_ = 0;
      if (inLen_ <= 0) inEnd_ = true;
    }
    if (!inEnd_) {
      byte = inBuf_[inPos_++];
      realBits_ += 8;
    }
    bitBuf_ = (bitBuf_ | (byte << (8 - bitCount_))) & 0xFFFF;
    bitCount_ += 8;
  }
}

int TLZH::GetBit()
{
  Refill();
  if (realBits_ < 1) throw ElzhException(L"The compressed data ends too early");
  int bit = static_cast<int>((bitBuf_ >> 15) & 1);
  bitBuf_ = (bitBuf_ << 1) & 0xFFFF;
  --bitCount_;
  --realBits_;
  return bit;
}

int TLZH::GetByte()
{
  Refill();
  if (realBits_ < 8) throw ElzhException(L"The compressed data ends too early");
  int byte = static_cast<int>(bitBuf_ >> 8);
  bitBuf_ = (bitBuf_ << 8) & 0xFFFF;
  bitCount_ -= 8;
  realBits_ -= 8;
  return byte;
}

int TLZH::DecodeChar()
{
  unsigned c = tree_.son[R];
  while (c < static_cast<unsigned>(T)) {
    c += static_cast<unsigned>(GetBit());
    c = tree_.son[c];
  }
  c -= T;
  tree_.Update(static_cast<int>(c));
  return static_cast<int>(c);
}

int TLZH::DecodePosition()
{
  unsigned i = static_cast<unsigned>(GetByte());
  unsigned upper = static_cast<unsigned>(Distance.code[i]) << 6;
  // The code's bits beyond the first byte carry the rest of the lower 6 bits.
  for (int j = Distance.len[i] - 2; j > 0; --j) i = (i << 1) + static_cast<unsigned>(GetBit());
  // After len - 2 extra bits are shifted in, the low 6 bits are kept. With len 4, these are the
  // byte's last 4 bits followed by the 2 new ones.
  return static_cast<int>(upper | (i & 0x3F));
}

void TLZH::Put(uint8_t c)
{
  outBuf_[outLen_++] = c;
  // The buffer is written as soon as it fills, so outLen_ stays below its size between calls.
  if (outLen_ == static_cast<int>(sizeof outBuf_)) Flush();
}

void TLZH::Flush()
{
  if (outLen_ > 0) WriteBytes(outBuf_, outLen_);
  outLen_ = 0;
}

void TLZH::Decode(uint32_t unpackedSize)
{
  // Every field is reset here, so one TLZH can decode again. Matches reaching back before the
  // first byte copy the spaces filled in below.
  tree_.Start();
  bitBuf_ = 0;
  bitCount_ = 0;
  realBits_ = 0;
  inPos_ = inLen_ = 0;
  inEnd_ = false;
  outLen_ = 0;
  std::memset(ring_, ' ', RingStart);
  std::memset(ring_ + RingStart, 0, sizeof ring_ - RingStart);

  unsigned r = RingStart;
  uint32_t count = 0;
  try {
    while (count < unpackedSize) {
      int c = DecodeChar();
      if (c < 256) {
        Put(static_cast<uint8_t>(c));
        ring_[r] = static_cast<uint8_t>(c);
        r = (r + 1) & (N - 1);
        ++count;
      } else {
        // Position d copies from d+1 bytes back: with r at 100 and position 0 the copy starts at
        // 99, the last byte written. The mask wraps the index round the ring.
        unsigned from = (r - static_cast<unsigned>(DecodePosition()) - 1) & (N - 1);
        // Symbol 256 gives the shortest match, Threshold + 1 bytes.
        int length = c - 255 + Threshold;
        // A match past the unpacked size is cut: the output is exactly that size.
        for (int k = 0; k < length && count < unpackedSize; ++k) {
          // The copy goes byte by byte into the ring, so a match overlapping its own output
          // repeats: from r-1 with length 5 writes the last byte five times.
          uint8_t b = ring_[(from + static_cast<unsigned>(k)) & (N - 1)];
          Put(b);
          ring_[r] = b;
          r = (r + 1) & (N - 1);
          ++count;
        }
      }
    }
  } catch (const ElzhException&) {
    // The message gives the bytes decoded so far against the size asked for.
    throw ElzhException(Format(L"The compressed data ends after %u of %u bytes", count, unpackedSize));
  }
  // The last partial buffer is written only here.
  Flush();
}
