// NTLM version 1 messages for HTTP authentication: the negotiate message
// (type 1) the client opens with, the server's challenge (type 2) and the
// authenticate message (type 3), each carried Base64-encoded in a header.
// Narrow text is code page 936.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TNtlmChallenge = std::array<uint8_t, 8>;
using TNtlmResponse = std::array<uint8_t, 24>;

// What the client keeps of a server's challenge message.
struct TNTLM_Msg2_Info {
  bool Valid = false;
  std::string Domain;           // target name
  std::string NetBiosDomain;    // domain name from the target information
  std::string NetBiosComputer;  // computer name from the target information
  TNtlmChallenge Challenge{};
};

// The negotiate message, Base64-encoded. Workstation and domain are sent
// upper-cased when given; the client gives neither.
std::string NtlmMessage1(std::string_view workstation, std::string_view domain);

// Reads a Base64-encoded challenge message. Valid is false when the message
// cannot carry a challenge (bad Base64, shorter than 32 bytes, wrong
// signature or type). The target name (UTF-16 or 8-bit, as the flags say)
// and the target information (only when flagged) are read where they lie
// inside the message and left empty where they do not.
TNTLM_Msg2_Info NtlmParseMessage2(std::string_view base64);

// The authenticate message, Base64-encoded: domain, user and host as UTF-16,
// then the LM and NT responses to the challenge in `info`.
std::string NtlmMessage3(std::string_view domain, std::string_view host, std::string_view user,
                         const TNTLM_Msg2_Info& info, std::string_view password);

// The NTLM version 1 responses: three DES encryptions of the challenge under
// the LM hash (password upper-cased, at most 14 bytes) or the NT hash (MD4
// of the password in UTF-16).
TNtlmResponse NtlmLmResponse(std::string_view password, const TNtlmChallenge& challenge);
TNtlmResponse NtlmNtResponse(std::string_view password, const TNtlmChallenge& challenge);
