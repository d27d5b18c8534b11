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

void TLZH::StartHuff()
{
  for (int i = 0; i < NChar; ++i) {
    freq_[i] = 1;
    son_[i] = static_cast<uint16_t>(i + T);
    prnt_[i + T] = static_cast<uint16_t>(i);
  }
  for (int i = 0, j = NChar; j <= R; i += 2, ++j) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<uint16_t>(i);
    prnt_[i] = prnt_[i + 1] = static_cast<uint16_t>(j);
  }
  freq_[T] = 0xFFFF;  // sentinel above every real frequency
  prnt_[R] = 0;
}

// Halves every leaf frequency and builds the tree anew from the leaves.
void TLZH::Reconstruct()
{
  int j = 0;
  for (int i = 0; i < T; ++i) {
    if (son_[i] >= T) {
      freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0, j = NChar; j < T; i += 2, ++j) {
    unsigned f = freq_[i] + freq_[i + 1];
    freq_[j] = static_cast<uint16_t>(f);
    int k = j - 1;
    while (f < freq_[k]) --k;
    ++k;
    std::memmove(&freq_[k + 1], &freq_[k], sizeof(uint16_t) * static_cast<size_t>(j - k));
    freq_[k] = static_cast<uint16_t>(f);
    std::memmove(&son_[k + 1], &son_[k], sizeof(uint16_t) * static_cast<size_t>(j - k));
    son_[k] = static_cast<uint16_t>(i);
  }
  for (int i = 0; i < T; ++i) {
    int k = son_[i];
    if (k >= T)
      prnt_[k] = static_cast<uint16_t>(i);
    else
      prnt_[k] = prnt_[k + 1] = static_cast<uint16_t>(i);
  }
}

// Counts one more use of symbol c and restores the sibling order.
void TLZH::Update(int c)
{
  if (freq_[R] == MaxFreq) Reconstruct();
  c = prnt_[c + T];
  do {
    unsigned k = ++freq_[c];
    int l = c + 1;
    if (k > freq_[l]) {
      while (k > freq_[++l]) {
      }
      --l;
      freq_[c] = freq_[l];
      freq_[l] = static_cast<uint16_t>(k);

      int i = son_[c];
      prnt_[i] = static_cast<uint16_t>(l);
      if (i < T) prnt_[i + 1] = static_cast<uint16_t>(l);

      int j = son_[l];
      son_[l] = static_cast<uint16_t>(i);
      prnt_[j] = static_cast<uint16_t>(c);
      if (j < T) prnt_[j + 1] = static_cast<uint16_t>(c);
      son_[c] = static_cast<uint16_t>(j);

      c = l;
    }
    c = prnt_[c];
  } while (c != 0);
}

void TLZH::Refill()
{
  while (bitCount_ <= 8) {
    uint32_t byte = 0;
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
  unsigned c = son_[R];
  while (c < static_cast<unsigned>(T)) {
    c += static_cast<unsigned>(GetBit());
    c = son_[c];
  }
  c -= T;
  Update(static_cast<int>(c));
  return static_cast<int>(c);
}

int TLZH::DecodePosition()
{
  unsigned i = static_cast<unsigned>(GetByte());
  unsigned upper = static_cast<unsigned>(Distance.code[i]) << 6;
  // The code's bits beyond the first byte carry the rest of the lower 6 bits.
  for (int j = Distance.len[i] - 2; j > 0; --j) i = (i << 1) + static_cast<unsigned>(GetBit());
  return static_cast<int>(upper | (i & 0x3F));
}

void TLZH::Put(uint8_t c)
{
  outBuf_[outLen_++] = c;
  if (outLen_ == static_cast<int>(sizeof outBuf_)) Flush();
}

void TLZH::Flush()
{
  if (outLen_ > 0) WriteBytes(outBuf_, outLen_);
  outLen_ = 0;
}

void TLZH::Decode(uint32_t unpackedSize)
{
  StartHuff();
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
        unsigned from = (r - static_cast<unsigned>(DecodePosition()) - 1) & (N - 1);
        int length = c - 255 + Threshold;
        // A match past the unpacked size is cut: the output is exactly that size.
        for (int k = 0; k < length && count < unpackedSize; ++k) {
          uint8_t b = ring_[(from + static_cast<unsigned>(k)) & (N - 1)];
          Put(b);
          ring_[r] = b;
          r = (r + 1) & (N - 1);
          ++count;
        }
      }
    }
  } catch (const ElzhException&) {
    throw ElzhException(Format(L"The compressed data ends after %u of %u bytes", count, unpackedSize));
  }
  Flush();
}
