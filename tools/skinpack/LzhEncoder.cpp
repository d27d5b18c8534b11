/*
 * LZHUF encoding for the skin packer. LzhCompress runs a greedy longest-match search over the
 * data, with RingStart blanks placed in front of it, and hands each step to an LzhEncoder as
 * either a literal byte or a match. For each symbol the encoder writes the bit path through its
 * adaptive Huffman tree and then updates the tree, in the same order the decoder must follow. A
 * match distance is written as a table-coded upper part followed by 6 raw bits. Bits are packed
 * most significant first, and Finish pads the last byte.
 */
#include "tools/skinpack/LzhEncoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "skin/LzhTables.h"

using namespace lzh;

namespace skinpack {

LzhEncoder::LzhEncoder()
{
  tree_.Start();
}

// Bits go out from the most significant of the `count` low bits downward. Each completed byte is
// moved to out_ at once, so pending_ holds at most 7 bits between calls. Example: with 6 bits
// pending, PutBits(0b101, 3) completes a byte with "10" and leaves the single bit 1 pending.
void LzhEncoder::PutBits(uint32_t bits, int count)
{
  for (int i = count - 1; i >= 0; --i) {
    pending_ = (pending_ << 1) | ((bits >> i) & 1);
    if (++pendingCount_ == 8) {
      out_.push_back(static_cast<char>(pending_));
      pending_ = 0;
      pendingCount_ = 0;
    }
  }
}

void LzhEncoder::EncodeChar(unsigned c)
{
  // The path from the leaf up to the root: an odd node is the second child.
  // Paths can exceed 16 bits when the frequencies are skewed, so collect them whole.
  std::vector<int> path;
  // The walk starts at leaf c + T and climbs to R, so the bits come out leaf-first. They are then
  // written in reverse, root branch first, which is the order a reader descending the tree
  // consumes them.
  for (int k = tree_.prnt[c + T]; k != R; k = tree_.prnt[k]) path.push_back(k & 1);
  for (auto it = path.rbegin(); it != path.rend(); ++it) PutBits(static_cast<uint32_t>(*it), 1);
  ++symbols_;
  // The tree is updated only after the bits are written, because the code for c must be the one
  // the decoder holds before it reads c.
  tree_.Update(static_cast<int>(c));
}

void LzhEncoder::EncodePosition(unsigned distance)
{
  // The distance is split in two: upper = distance >> 6 picks a PCode/PLen entry, and the low 6
  // bits follow verbatim. PCode entries are left-aligned in 8 bits, hence the shift by 8 - PLen.
  // Example: distance 200 gives upper 3 and low bits 8.
  unsigned upper = distance >> 6;
  PutBits(static_cast<uint32_t>(PCode[upper]) >> (8 - PLen[upper]), PLen[upper]);
  PutBits(distance & 0x3F, 6);
}

void LzhEncoder::Match(int length, int back)
{
  if (length <= Threshold || length > F || back < 1 || back > N) throw std::invalid_argument("LZH match out of range");
  // Lengths share the symbol alphabet with bytes. Length L becomes symbol 255 - Threshold + L, so
  // the shortest legal length, Threshold + 1, maps to 256, the first symbol after the 256
  // literals.
  EncodeChar(static_cast<unsigned>(255 - Threshold + length));
  // back runs from 1 to N, and the value coded runs from 0 to N - 1.
  EncodePosition(static_cast<unsigned>(back - 1));
}

std::string LzhEncoder::Finish() const
{
  std::string out = out_;
  // The pending bits are shifted up and the low bits are zero-filled. Example: 3 pending bits 101
  // become the byte 10100000. out_ is copied, so Finish leaves the encoder unchanged.
  if (pendingCount_ > 0) out.push_back(static_cast<char>(pending_ << (8 - pendingCount_)));
  return out;
}

std::string LzhCompress(std::string_view data)
{
  // The decoder's view: RingStart blanks, then the data. A match may start
  // anywhere within the last N bytes of that view.
  std::string view(static_cast<size_t>(RingStart), ' ');
  view.append(data);
  const size_t size = view.size();

  constexpr int HashBits = 14;
  constexpr int MaxChain = 512;
  // head keeps the newest position for each hash. prev links each position to the previous one
  // with the same hash, so a chain runs from newer to older positions.
  std::vector<int32_t> head(size_t(1) << HashBits, -1);
  std::vector<int32_t> prev(size, -1);
  auto hash = [&](size_t p) {
    uint32_t h = uint8_t(view[p]) | uint32_t(uint8_t(view[p + 1])) << 8 | uint32_t(uint8_t(view[p + 2])) << 16;
    return (h * 2654435761u) >> (32 - HashBits);
  };
  size_t inserted = 0;
  auto insertUpTo = [&](size_t end) {
    // hash reads three bytes, so the last two positions are never inserted. inserted still
    // advances to `end`, so later calls do not revisit them.
    for (; inserted < end && inserted + 2 < size; ++inserted) {
      uint32_t h = hash(inserted);
      prev[inserted] = head[h];
      head[h] = static_cast<int32_t>(inserted);
    }
    inserted = std::max(inserted, end);
  };

  LzhEncoder encoder;
  // Coding begins after the blanks: they are inserted into the chains and can be matched against,
  // but they are never emitted.
  size_t w = static_cast<size_t>(RingStart);
  while (w < size) {
    insertUpTo(w);
    size_t maxLen = std::min<size_t>(F, size - w);
    size_t bestLen = 0, bestBack = 0;
    if (maxLen > static_cast<size_t>(Threshold)) {
      // Only positions at most N bytes behind w can be reached with back <= N. Because chains run
      // toward older positions, the first candidate below `lowest` ends the walk.
      size_t lowest = w >= static_cast<size_t>(N) ? w - N : 0;
      int chain = MaxChain;
      // The walk tries at most MaxChain candidates. A hash collision only costs a step, because
      // each candidate is compared byte by byte.
      for (int32_t p = head[hash(w)]; p >= 0 && static_cast<size_t>(p) >= lowest && chain-- > 0; p = prev[p]) {
        size_t len = 0;
        while (len < maxLen && view[static_cast<size_t>(p) + len] == view[w + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestBack = w - static_cast<size_t>(p);
          // len > bestLen is strict, so between equal lengths the nearer candidate, met first, is
          // kept.
          if (len == maxLen) break;
        }
      }
    }
    // A run of Threshold bytes or fewer is sent as a single literal, and the loop advances one
    // byte.
    if (bestLen > static_cast<size_t>(Threshold)) {
      encoder.Match(static_cast<int>(bestLen), static_cast<int>(bestBack));
      w += bestLen;
    } else {
      encoder.Literal(static_cast<uint8_t>(view[w]));
      ++w;
    }
  }
  return encoder.Finish();
}

}  // namespace skinpack
