#include "net/NetNtlmMsgs.h"

#include <algorithm>

#include "net/MimeUtil.h"
#include "net/NetDES.h"
#include "net/NetMD4.h"
#include "platform/SysUtils.h"

namespace {

constexpr unsigned kCodePage = 936;
constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
constexpr uint32_t kNegotiateFlags = 0x8207;     // Unicode, OEM, request target, NTLM, always sign
constexpr uint32_t kAuthenticateFlags = 0x8205;  // Unicode, request target, NTLM, always sign
constexpr uint32_t kDomainSupplied = 0x1000;
constexpr uint32_t kWorkstationSupplied = 0x2000;
constexpr uint32_t kUnicode = 0x1;          // challenge: the target name is UTF-16 (else 8-bit)
constexpr uint32_t kTargetInfo = 0x800000;  // challenge: target information follows the header

void PutU16(std::string& out, uint16_t v)
{
  out += char(v & 0xFF);
  out += char(v >> 8);
}

void PutU32(std::string& out, uint32_t v)
{
  PutU16(out, uint16_t(v));
  PutU16(out, uint16_t(v >> 16));
}

// A security buffer: length, maximum length (the same) and offset.
void PutBuffer(std::string& out, size_t length, size_t offset)
{
  PutU16(out, uint16_t(length));
  PutU16(out, uint16_t(length));
  PutU32(out, uint32_t(offset));
}

uint16_t GetU16(std::string_view s, size_t at)
{
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

uint32_t GetU32(std::string_view s, size_t at)
{
  return GetU16(s, at) | uint32_t(GetU16(s, at + 2)) << 16;
}

// The bytes of the security buffer at `at`, when they lie inside the message.
bool GetBuffer(std::string_view msg, size_t at, std::string_view& out)
{
  size_t length = GetU16(msg, at);
  uint64_t offset = GetU32(msg, at + 4);
  out = {};
  if (length == 0) return true;
  if (offset + length > msg.size()) return false;
  out = msg.substr(size_t(offset), length);
  return true;
}

std::string ToUtf16Le(std::string_view text)
{
  std::wstring wide = StringToWide(text, kCodePage);
  std::string out;
  out.reserve(wide.size() * 2);
  for (wchar_t c : wide) PutU16(out, uint16_t(c));
  return out;
}

// UTF-16LE text in the narrow code page; nothing for text of odd length.
std::string FromUtf16Le(std::string_view bytes)
{
  if (bytes.size() % 2) return {};
  std::wstring wide(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = wchar_t(GetU16(bytes, 2 * i));
  return WideToString(wide, kCodePage);
}

// Upper case by character, so that trail bytes of double-byte characters
// stay as they are.
std::string UpperCaseText(std::string_view text)
{
  std::wstring wide = StringToWide(text, kCodePage);
  if (!wide.empty()) CharUpperBuffW(wide.data(), DWORD(wide.size()));
  return WideToString(wide, kCodePage);
}

// Three DES encryptions of the challenge under the 16-byte hash padded with
// zeros to 21 bytes.
TNtlmResponse HashResponse(const uint8_t (&hash)[16], const TNtlmChallenge& challenge)
{
  uint8_t keys[21] = {};
  std::copy(hash, hash + 16, keys);
  TNtlmResponse response{};
  for (int i = 0; i < 3; ++i) {
    TDesKey7 key;
    std::copy(keys + 7 * i, keys + 7 * i + 7, key.begin());
    TDesBlock block = DesEncrypt(key, challenge);
    std::copy(block.begin(), block.end(), response.begin() + 8 * i);
  }
  return response;
}

void Append(std::string& out, const TNtlmResponse& r)
{
  out.append(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace

std::string NtlmMessage1(std::string_view workstation, std::string_view domain)
{
  std::string host = UpperCaseText(workstation);
  std::string dom = UpperCaseText(domain);
  uint32_t flags = kNegotiateFlags;
  if (!dom.empty()) flags |= kDomainSupplied;
  if (!host.empty()) flags |= kWorkstationSupplied;

  std::string msg(kSignature, sizeof kSignature);
  PutU32(msg, 1);
  PutU32(msg, flags);
  PutBuffer(msg, dom.size(), dom.empty() ? 0 : 32 + host.size());
  PutBuffer(msg, host.size(), host.empty() ? 0 : 32);
  msg += host;
  msg += dom;
  return Base64Encode(msg);
}

TNTLM_Msg2_Info NtlmParseMessage2(std::string_view base64)
{
  TNTLM_Msg2_Info info;
  std::string msg;
  // The reply needs only the challenge: signature, type, flags and the
  // 8-byte challenge are what a challenge must hold. Servers differ in the
  // rest (squid's sends an 8-bit target name behind a 40-byte header, with
  // a stray offset), so a name or target information that cannot be read
  // is left out; no read ever leaves the message.
  if (!TryBase64Decode(base64, msg) || msg.size() < 32) return info;
  if (msg.compare(0, 8, kSignature, 8) != 0 || GetU32(msg, 8) != 2) return info;
  const uint32_t flags = GetU32(msg, 20);
  std::copy(msg.begin() + 24, msg.begin() + 32, info.Challenge.begin());
  info.Valid = true;

  std::string_view target;
  if (GetBuffer(msg, 12, target)) {
    if (flags & kUnicode)
      info.Domain = FromUtf16Le(target);
    else
      info.Domain.assign(target);  // OEM: 8-bit text as it stands
  }

  std::string_view list;
  if (!(flags & kTargetInfo) || msg.size() < 48 || !GetBuffer(msg, 40, list)) return info;
  for (size_t pos = 0; list.size() - pos >= 4;) {
    uint16_t type = GetU16(list, pos);
    size_t length = GetU16(list, pos + 2);
    pos += 4;
    if (type == 0 || length > list.size() - pos) break;
    std::string_view value = list.substr(pos, length);
    if (type == 1) info.NetBiosComputer = FromUtf16Le(value);
    if (type == 2) info.NetBiosDomain = FromUtf16Le(value);
    pos += length;
  }
  return info;
}

std::string NtlmMessage3(std::string_view domain, std::string_view host, std::string_view user,
                         const TNTLM_Msg2_Info& info, std::string_view password)
{
  std::string dom = ToUtf16Le(domain);
  std::string usr = ToUtf16Le(user);
  std::string hst = ToUtf16Le(host);
  size_t domainAt = 64;
  size_t userAt = domainAt + dom.size();
  size_t hostAt = userAt + usr.size();
  size_t lmAt = hostAt + hst.size();
  size_t ntAt = lmAt + 24;

  std::string msg(kSignature, sizeof kSignature);
  PutU32(msg, 3);
  PutBuffer(msg, 24, lmAt);
  PutBuffer(msg, 24, ntAt);
  PutBuffer(msg, dom.size(), domainAt);
  PutBuffer(msg, usr.size(), userAt);
  PutBuffer(msg, hst.size(), hostAt);
  PutBuffer(msg, 0, 0);  // no session key
  PutU32(msg, kAuthenticateFlags);
  msg += dom;
  msg += usr;
  msg += hst;
  Append(msg, NtlmLmResponse(password, info.Challenge));
  Append(msg, NtlmNtResponse(password, info.Challenge));
  return Base64Encode(msg);
}

TNtlmResponse NtlmLmResponse(std::string_view password, const TNtlmChallenge& challenge)
{
  static constexpr TDesBlock kMagic = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
  std::string upper = UpperCaseText(password);
  uint8_t padded[14] = {};
  std::copy_n(upper.begin(), std::min<size_t>(upper.size(), 14), padded);
  uint8_t hash[16];
  for (int i = 0; i < 2; ++i) {
    TDesKey7 key;
    std::copy(padded + 7 * i, padded + 7 * i + 7, key.begin());
    TDesBlock half = DesEncrypt(key, kMagic);
    std::copy(half.begin(), half.end(), hash + 8 * i);
  }
  return HashResponse(hash, challenge);
}

TNtlmResponse NtlmNtResponse(std::string_view password, const TNtlmChallenge& challenge)
{
  TMD4Digest digest = MD4Digest(ToUtf16Le(password));
  uint8_t hash[16];
  std::copy(digest.begin(), digest.end(), hash);
  return HashResponse(hash, challenge);
}
