/*
 * Computes MD4 incrementally. Init sets the standard starting state. Update collects input into
 * 64-byte blocks and runs Transform on each full one. Final pads the message with its bit length
 * and reads the state out. After Final the context refuses further use until Init runs again.
 * MD4Digest performs all three steps on one string.
 */
#include "net/NetMD4.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Rotl(uint32_t x, int s)
{
  // Callers pass shifts from 3 to 19 only, so x >> (32 - s) never shifts by 32.
  return (x << s) | (x >> (32 - s));
}

void RequireInit(bool initialized)
{
  if (!initialized) throw EMD4Error("MD4 not initialized");
}

}  // namespace

void TMD4Context::Init()
{
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  length_ = 0;
  initialized_ = true;
}

void TMD4Context::Transform(const uint8_t* block)
{
  uint32_t x[16];
  // Each of the 16 message words is read little-endian.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };

  // Each round works on a, b, c, d in turn, rotating their roles.
  static constexpr int kShift1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = Rotl(a + f(b, c, d) + x[i], kShift1[i % 4]);
    // The new value becomes b and the others move along one place, so four steps return every
    // register to its starting role.
    a = d, d = c, c = b, b = t;
  }
  static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int kShift2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = Rotl(a + g(b, c, d) + x[kOrder2[i]] + 0x5A827999, kShift2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static constexpr int kShift3[4] = {3, 9, 11, 15};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = Rotl(a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1, kShift3[i % 4]);
    a = d, d = c, c = b, b = t;
  }

  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void TMD4Context::Update(const void* data, size_t size)
{
  RequireInit(initialized_);
  auto* p = static_cast<const uint8_t*>(data);
  // The number of bytes waiting in buffer_ from earlier calls. For example, length_ 70 leaves 6
  // waiting.
  size_t used = size_t(length_ % 64);
  length_ += size;
  if (used) {
    size_t take = std::min(size, 64 - used);
    std::memcpy(buffer_ + used, p, take);
    p += take;
    size -= take;
    // The buffer is still short of a full block, so the input is held until more arrives.
    if (used + take < 64) return;
    Transform(buffer_);
  }
  for (; size >= 64; p += 64, size -= 64) Transform(p);
  // Fewer than 64 bytes remain here; they wait in buffer_ for the next Update or Final.
  std::memcpy(buffer_, p, size);
}

TMD4Digest TMD4Context::Final()
{
  RequireInit(initialized_);
  // The bit count is taken before padding, because the Update calls below also raise length_.
  uint64_t bits = length_ * 8;
  static constexpr uint8_t kPad[64] = {0x80};
  size_t used = size_t(length_ % 64);
  // Pads with 0x80 and then zeros up to 56 mod 64, so the 8-byte length ends a block. For example,
  // used 60 takes 60 pad bytes: 120 + 8 = 128.
  Update(kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (8 * i));
  Update(tail, 8);

  TMD4Digest digest{};
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(state_[i / 4] >> (8 * (i % 4)));
  // Clears the buffered message bytes, and any later Update or Final raises EMD4Error until Init
  // runs again.
  initialized_ = false;
  std::memset(buffer_, 0, sizeof buffer_);
  return digest;
}

TMD4Digest MD4Digest(std::string_view data)
{
  TMD4Context md4;
  md4.Init();
  md4.Update(data);
  return md4.Final();
}
