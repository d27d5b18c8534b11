// DES encryption of single 8-byte blocks (electronic code book), the cipher
// under the LM and NT responses of NTLM.
#pragma once

#include <array>
#include <cstdint>

using TDesBlock = std::array<uint8_t, 8>;
using TDesKey7 = std::array<uint8_t, 7>;

// Spreads 56 key bits over 8 bytes, 7 bits each in the high bits; the low
// bit of each byte is set for odd parity (DES itself ignores it).
TDesBlock DesSpreadKey(const TDesKey7& key);

// Encrypts one block under a full 8-byte key (parity bits ignored).
TDesBlock DesEncrypt(const TDesBlock& key, const TDesBlock& block);
// Encrypts one block under a 7-byte key.
TDesBlock DesEncrypt(const TDesKey7& key, const TDesBlock& block);
