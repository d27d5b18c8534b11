// The MD4 message digest (the hash under the NT password hash of NTLM).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/SysUtils.h"

KESTR_EXCEPTION(EMD4Error, Exception);

using TMD4Digest = std::array<uint8_t, 16>;

class TMD4Context {
public:
  void Init();
  // Both raise EMD4Error "MD4 not initialized" unless Init ran since the
  // last Final.
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  TMD4Digest Final();

private:
  void Transform(const uint8_t* block);

  bool initialized_ = false;
  uint32_t state_[4] = {};
  uint64_t length_ = 0;  // bytes hashed so far
  uint8_t buffer_[64] = {};
};

// The digest of one whole message.
TMD4Digest MD4Digest(std::string_view data);
