// The adaptive Huffman tree of LZHUF. The decompressor and the packer keep
// one each and change it alike after every symbol, so the two always agree on
// the codes. Standard C++ only: the packer is built for the build machine.
#pragma once

#include <cstdint>
#include <cstring>

#include "skin/LzhTables.h"

namespace lzh {

struct HuffTree {
  // Node frequencies in ascending order (freq[T] is a sentinel above them all).
  uint16_t freq[T + 1];
  // Parent of each node; prnt[T + c] is the parent of the leaf of symbol c.
  uint16_t prnt[T + NChar];
  // First child of each node (the second is son + 1); a leaf holds T + symbol.
  uint16_t son[T];

  // Every symbol once, the leaves paired up to the root.
  void Start()
  {
    for (int i = 0; i < NChar; ++i) {
      freq[i] = 1;
      son[i] = static_cast<uint16_t>(i + T);
      prnt[i + T] = static_cast<uint16_t>(i);
    }
    for (int i = 0, j = NChar; j <= R; i += 2, ++j) {
      freq[j] = static_cast<uint16_t>(freq[i] + freq[i + 1]);
      son[j] = static_cast<uint16_t>(i);
      prnt[i] = prnt[i + 1] = static_cast<uint16_t>(j);
    }
    freq[T] = 0xFFFF;
    prnt[R] = 0;
  }

  // Counts one more use of symbol c and restores the sibling order.
  void Update(int c)
  {
    if (freq[R] == MaxFreq) Reconstruct();
    c = prnt[c + T];
    do {
      unsigned k = ++freq[c];
      int l = c + 1;
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        --l;
        freq[c] = freq[l];
        freq[l] = static_cast<uint16_t>(k);

        int i = son[c];
        prnt[i] = static_cast<uint16_t>(l);
        if (i < T) prnt[i + 1] = static_cast<uint16_t>(l);

        int j = son[l];
        son[l] = static_cast<uint16_t>(i);
        prnt[j] = static_cast<uint16_t>(c);
        if (j < T) prnt[j + 1] = static_cast<uint16_t>(c);
        son[c] = static_cast<uint16_t>(j);

        c = l;
      }
      c = prnt[c];
    } while (c != 0);
  }

private:
  // Halves every leaf frequency and builds the tree anew from the leaves.
  void Reconstruct()
  {
    int j = 0;
    for (int i = 0; i < T; ++i) {
      if (son[i] >= T) {
        freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
        son[j] = son[i];
        ++j;
      }
    }
    for (int i = 0, j = NChar; j < T; i += 2, ++j) {
      unsigned f = freq[i] + freq[i + 1];
      int k = j - 1;
      while (f < freq[k]) --k;
      ++k;
      // Node j takes its place at k; the nodes from k on move up one.
      std::memmove(&freq[k + 1], &freq[k], sizeof(uint16_t) * static_cast<size_t>(j - k));
      freq[k] = static_cast<uint16_t>(f);
      std::memmove(&son[k + 1], &son[k], sizeof(uint16_t) * static_cast<size_t>(j - k));
      son[k] = static_cast<uint16_t>(i);
    }
    for (int i = 0; i < T; ++i) {
      int k = son[i];
      if (k >= T)
        prnt[k] = static_cast<uint16_t>(i);
      else
        prnt[k] = prnt[k + 1] = static_cast<uint16_t>(i);
    }
  }
};

}  // namespace lzh
