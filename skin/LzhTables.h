// The fixed parameters and position-code tables of LZHUF, shared by the
// decompressor and by the packer that writes skin packages (which is built
// for the build machine, so this header uses the standard library only).
#pragma once

#include <cstdint>

namespace lzh {

constexpr int N = 4096;                     // ring size
constexpr int F = 60;                       // longest match
constexpr int Threshold = 2;                // matches are longer than this
constexpr int NChar = 256 - Threshold + F;  // 314 symbols: 256 bytes, 58 match lengths
constexpr int T = NChar * 2 - 1;            // tree nodes
constexpr int R = T - 1;                    // root node
constexpr unsigned MaxFreq = 0x8000;        // root frequency at which the tree is halved
constexpr int RingStart = N - F;            // first write position; the ring before it holds blanks

// Upper 6 bits of a match distance: code lengths and codes (left-aligned in a byte).
constexpr uint8_t PLen[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
constexpr uint8_t PCode[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

}  // namespace lzh
