// TCustomSocksNetSocket: the SOCKS 4, 4A and 5 negotiation.
#include "net/SocksNetSocket.h"

#include <cstring>

namespace {

// SOCKS 5 reply codes 1 to 8, then anything else.
void Socks5ReplyError(int code, int& error, std::string& msg)
{
  static const char* const texts[] = {
      "general SOCKS server failure", "connection not allowed by ruleset",
      "network unreachable",          "host unreachable",
      "connection refused",           "time to live expired",
      "command not supported",        "address type not supported",
  };
  // The text is texts[code - 1]; the error number relies on the socks error constants that follow
  // socksGeneralFailure being in reply-code order.
  if (code >= 1 && code <= 8) {
    error = socksGeneralFailure + code - 1;
    msg = texts[code - 1];
  } else {
    error = socksUnassignedError;
    msg = "unassigned error #" + std::to_string(code);
  }
}

void AppendPort(std::string& out, uint16_t port)
{
  // High byte first, as the port goes on the wire: 1080 gives bytes 4 and 56.
  out += static_cast<char>(port >> 8);
  out += static_cast<char>(port & 0xFF);
}

std::string Ipv6Text(const uint8_t* p)
{
  std::string s;
  // Eight 16-bit groups in lower-case hex, with no leading zeros and no "::" shortening; bytes
  // 0x20 and 0x01 give "2001".
  for (int i = 0; i < 8; ++i) {
    if (i) s += ':';
    s += Format("%x", (p[2 * i] << 8) | p[2 * i + 1]);
  }
  return s;
}

}  // namespace

TCustomSocksNetSocket::TCustomSocksNetSocket(TComponent* owner) : TCustomNetSocket(owner) {}

void TCustomSocksNetSocket::AssignDefaultValue()
{
  TCustomNetSocket::AssignDefaultValue();
  // Phase 0 means no negotiation is running, and "5" is the default level.
  socksPhase_ = 0;
  socksServer_.clear();
  socksServerAssigned_ = false;
  socksPort_.clear();
  socksPortAssigned_ = false;
  socksLevel_ = "5";
  socksRcvdCnt_ = 0;
}

// ---------------------------------------------------------------------------
// Properties

void TCustomSocksNetSocket::SetSocksServer(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Can't change socks server if not closed");
    return;
  }
  std::string v = Trim(value);
  if (v == socksServer_) return;
  socksServer_ = v;
  // An empty server turns the proxy off, so Connect then goes straight to the target.
  socksServerAssigned_ = !v.empty();
  // The remote address record held the other road's address.
  addrResolved_ = false;
  portResolved_ = false;
}

void TCustomSocksNetSocket::SetSocksPort(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Can't change socks port if not closed");
    return;
  }
  std::string v = Trim(value);
  if (v == socksPort_) return;
  socksPort_ = v;
  socksPortAssigned_ = !v.empty();
  portResolved_ = false;
}

void TCustomSocksNetSocket::SetSocksLevel(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Can't change socks level if not closed");
    return;
  }
  // "4a" is stored as "4A", the form the request code compares against.
  if (value == "4" || value == "5" || value == "4A" || value == "4a")
    socksLevel_ = UpperCase(value);
  else
    RaiseException("Invalid socks level. Must be 4, 4A or 5.");
}

std::string TCustomSocksNetSocket::SocksFieldTooLong(bool credentials) const
{
  // SOCKS 4 sends the user code and host name zero-terminated, with no length byte, so no limit
  // applies; SOCKS 5 gives each field a one-byte length, hence 255.
  if (IsSocks4()) return {};
  if (!credentials) {
    if (addrStr_.size() > 255) return "Socks: host name longer than 255 characters";
    return {};
  }
  if (socksUsercode_.size() > 255) return "Socks: user code longer than 255 characters";
  if (socksPassword_.size() > 255) return "Socks: password longer than 255 characters";
  return {};
}

// ---------------------------------------------------------------------------
// Connect, Listen

void TCustomSocksNetSocket::Connect()
{
  if (!socksServerAssigned_) {
    TCustomNetSocket::Connect();
    return;
  }
  // The ordinary checks (socket in use, no port, address or protocol) come
  // first and report their own errors.
  if ((hSocket_ != INVALID_SOCKET_HANDLE && state_ != wsClosed) || !portAssigned_ || !addrAssigned_ ||
      !protoAssigned_) {
    TCustomNetSocket::Connect();
    return;
  }
  // Accepts "tcp" or protocol number 6, in any case and with surrounding spaces trimmed.
  std::string proto = LowerCase(Trim(protoStr_));
  if (proto != "tcp" && proto != "6") {
    RaiseException("TCP is the only protocol supported thru socks server");
    return;
  }
  std::string tooLong = SocksFieldTooLong(false);
  // Credentials are checked only when user code and password authentication is selected.
  if (tooLong.empty() && socksAuthentication_ == socksAuthenticateUsercode) tooLong = SocksFieldTooLong(true);
  if (!tooLong.empty()) {
    RaiseException(tooLong);
    return;
  }
  try {
    // The connection goes to the proxy; the base Connect keeps these.
    sin_.sin_port = Winsock::htons(NetSocketResolvePort(socksPort_, "tcp"));
    portResolved_ = true;
    sin_.sin_addr.S_addr = NetSocketResolveHost(socksServer_);
    addrResolved_ = true;
    // The target port is resolved now and kept for the request; 0 is rejected.
    socksTargetPort_ = NetSocketResolvePort(portStr_, "tcp");
    if (socksTargetPort_ == 0) throw ESocketException("Winsock Resolve Port: Invalid Port.");
    // Level 4 names the target by address, looked up here; 4A and 5 leave
    // the name to the proxy.
    if (socksLevel_ == "4") socksTargetAddr_ = NetSocketResolveHost(addrStr_);
  } catch (const std::exception& e) {
    // Any resolution failure is raised with a "connect: " prefix, and the base Connect is not
    // called.
    RaiseException(std::string("connect: ") + e.what());
    return;
  }
  // Phase 1 waits for the TCP connection to the proxy; TriggerSessionConnectedSpecial continues
  // from there. The bound address and port are cleared so the SOCKS 5 reply can fill them.
  socksPhase_ = 1;
  socksRcvdCnt_ = 0;
  boundAddr_.clear();
  boundPort_.clear();
  TCustomNetSocket::Connect();
}

void TCustomSocksNetSocket::Listen()
{
  if (socksServerAssigned_) {
    RaiseException("Listening is not supported thru socks server");
    return;
  }
  TCustomNetSocket::Listen();
}

// ---------------------------------------------------------------------------
// Negotiation

void TCustomSocksNetSocket::TriggerSessionConnectedSpecial(int error)
{
  // Only phase 1 means the proxy connection has completed; any other connect event goes to the
  // base class unchanged.
  if (socksPhase_ != 1) {
    TCustomNetSocket::TriggerSessionConnectedSpecial(error);
    return;
  }
  // session_ is captured before each event so that a handler which closed or reused the socket is
  // detected and the negotiation stops.
  const uint32_t session = session_;
  TriggerSocksConnected(error);
  if (session != session_ || socksPhase_ != 1) return;  // the handler closed it
  if (error != 0) {
    socksPhase_ = 0;
    TCustomNetSocket::TriggerSessionConnectedSpecial(error);
    return;
  }
  if (IsSocks4()) {
    // SOCKS 4 has no greeting: the request goes at once, and phase 3 awaits its reply.
    socksPhase_ = 3;
    SendSocks4Request();
    return;
  }
  socksAuthNumber_ = socksAuthentication_ == socksAuthenticateUsercode ? 2 : 0;
  // Greeting: version 5, one method offered, that method being 2 (user code and password) or 0
  // (none).
  std::string greeting{5, 1, static_cast<char>(socksAuthNumber_)};
  SendSocksData(greeting);
}

bool TCustomSocksNetSocket::TriggerDataAvailable(int error)
{
  if (socksPhase_ == 0) return TCustomNetSocket::TriggerDataAvailable(error);
  // The negotiation reads everything itself: nothing is to be discarded.
  if (error != 0) {
    // A receive error ends the negotiation through SocksFailed.
    SocksFailed(error, "data receive error");
    return true;
  }
  switch (socksPhase_) {
    case 1:
      HandleGreetingReply();
      break;
    case 2:
      HandleAuthReply();
      break;
    case 3:
      if (IsSocks4())
        HandleSocks4Reply();
      else
        HandleSocks5Reply();
      break;
    default:
      // Any other phase value ends the negotiation as an internal error.
      SocksFailed(socksInternalError, "internal error");
      break;
  }
  return true;
}

bool TCustomSocksNetSocket::ReadReply(int needed)
{
  if (socksRcvdCnt_ >= needed) return true;
  // needed is capped at the buffer size so the read stays within socksRcvdBuf_.
  if (needed > static_cast<int>(sizeof socksRcvdBuf_)) needed = sizeof socksRcvdBuf_;
  // Reply bytes are not the application's: they bypass Receive and ReadCount.
  int n = TCustomNetSocket::DoRecv(socksRcvdBuf_ + socksRcvdCnt_, needed - socksRcvdCnt_, 0);
  // Bytes accumulate across notifications: a short read leaves the partial reply for the next one,
  // and a failed read stores the socket error but still returns "not yet".
  if (n > 0)
    socksRcvdCnt_ += n;
  else if (n < 0)
    lastError_ = Winsock::WSAGetLastError();
  return socksRcvdCnt_ >= needed;
}

void TCustomSocksNetSocket::HandleGreetingReply()
{
  if (IsSocks4()) {
    SocksFailed(socksProtocolError, "TNetSocket logic error");
    return;
  }
  // Two bytes: the version and the method the proxy chose.
  if (!ReadReply(2)) return;
  socksRcvdCnt_ = 0;
  if (socksRcvdBuf_[0] != 5) {
    SocksFailed(socksVersionError, "socks version error");
    return;
  }
  const uint32_t session = session_;
  switch (socksRcvdBuf_[1]) {
    case 0:
      // The proxy chose no authentication although credentials were offered, so the handler learns
      // that authentication is not required before the connect request goes out.
      if (socksAuthNumber_ == 2) {
        TriggerSocksAuthState(socksAuthNotRequired);
        if (session != session_ || socksPhase_ != 1) return;
      }
      socksPhase_ = 3;
      SendSocks5Connect();
      break;
    case 2:
      // Phase 2 awaits the authentication status.
      socksPhase_ = 2;
      TriggerSocksAuthState(socksAuthStart);
      if (session != session_ || socksPhase_ != 2) return;
      SendUserPassword();
      break;
    default:
      SocksFailed(socksAuthMethodError, "authentification method not acceptable");
      break;
  }
}

void TCustomSocksNetSocket::HandleAuthReply()
{
  if (!ReadReply(2)) return;
  // The user code and password reply is a version byte of 1 followed by a status, where 0 means
  // success.
  if (socksRcvdBuf_[0] != 1) {
    SocksFailed(socksVersionError, "socks version error");
    return;
  }
  // Nothing may follow the status before the connect request is sent.
  Winsock::u_long pending = 0;
  if (Winsock::ioctlsocket(hSocket_, Winsock::FIONREAD, &pending) == 0 && pending > 0) {
    SocksFailed(socksProtocolError, "too much data availaible");
    return;
  }
  const uint32_t session = session_;
  if (socksRcvdBuf_[1] != 0) {
    // The handler hears of the failure before SocksFailed reports it and closes the socket.
    TriggerSocksAuthState(socksAuthFailure);
    if (session != session_ || socksPhase_ != 2) return;
    SocksFailed(socksAuthenticationFailed, "socks authentication failed");
    return;
  }
  socksRcvdCnt_ = 0;
  TriggerSocksAuthState(socksAuthSuccess);
  if (session != session_ || socksPhase_ != 2) return;
  socksPhase_ = 3;
  SendSocks5Connect();
}

void TCustomSocksNetSocket::HandleSocks4Reply()
{
  // The SOCKS 4 reply is 8 bytes: a version byte of 0, the result code, then a port and address
  // that are not read here.
  if (!ReadReply(8)) return;
  if (socksRcvdBuf_[0] != 0) {
    SocksFailed(socksVersionError, "socks version error");
    return;
  }
  switch (socksRcvdBuf_[1]) {
    // 90 is the only success code; each other value ends the negotiation with its own error.
    case 90:
      SocksConnected();
      break;
    case 91:
      SocksFailed(socksRejectedOrFailed, "request rejected or failed");
      break;
    case 92:
      SocksFailed(socksConnectionRefused, "connection refused");
      break;
    case 93:
      SocksFailed(socksAuthenticationFailed, "authentification failed");
      break;
    default:
      SocksFailed(socksUnassignedError, "unassigned error #" + std::to_string(socksRcvdBuf_[1]));
      break;
  }
}

void TCustomSocksNetSocket::HandleSocks5Reply()
{
  // The first 5 bytes tell the length of the whole reply (the bound address
  // is 4 bytes for type 1, 16 for type 4, a length byte and a name for 3).
  auto replyLength = [this]() -> int {
    switch (socksRcvdBuf_[3]) {
      case 1:
        return 10;
      case 3:
        // Example: an 11-character name gives 4 header bytes + 1 length byte + 11 + 2 port bytes =
        // 18.
        return socksRcvdBuf_[4] + 7;
      case 4:
        return 22;
      default:
        return -1;
    }
  };
  for (;;) {
    // The 5-byte head is read first; once it is complete, replyLength gives the full size and the
    // loop reads again.
    int needed = socksRcvdCnt_ < 5 ? 5 : replyLength();
    bool complete = ReadReply(needed);
    // Version and status are checked as soon as their bytes arrive, even while the reply is still
    // incomplete.
    if (socksRcvdCnt_ >= 1 && socksRcvdBuf_[0] != 5) {
      SocksFailed(socksVersionError, "socks version error");
      return;
    }
    if (socksRcvdCnt_ >= 2 && socksRcvdBuf_[1] != 0) {
      int error;
      std::string msg;
      Socks5ReplyError(socksRcvdBuf_[1], error, msg);
      SocksFailed(error, msg);
      return;
    }
    if (!complete) return;
    if (needed == 5) {
      if (replyLength() < 0) {
        SocksFailed(socksUnknownAddressType, "address type not supported");
        return;
      }
      // The head is complete and the length is known, so the loop goes on to read the rest.
      continue;
    }
    break;
  }
  const uint8_t* b = socksRcvdBuf_;
  int portAt;
  switch (b[3]) {
    case 1:
      boundAddr_ = Format("%d.%d.%d.%d", b[4], b[5], b[6], b[7]);
      portAt = 8;
      break;
    case 3:
      // The bound name is b[4] raw bytes starting at offset 5, and the port follows it.
      boundAddr_.assign(reinterpret_cast<const char*>(b + 5), b[4]);
      portAt = 5 + b[4];
      break;
    // Only type 4 reaches here, because replyLength rejected every other unknown type.
    default:
      boundAddr_ = Ipv6Text(b + 4);
      portAt = 20;
      break;
  }
  // The port is read high byte first.
  boundPort_ = Format("%d", (b[portAt] << 8) | b[portAt + 1]);
  socksRcvdCnt_ = 0;
  SocksConnected();
}

void TCustomSocksNetSocket::SocksConnected()
{
  // The phase goes back to 0 first, so data notifications from now on, including the one below,
  // reach the base class as application data.
  socksPhase_ = 0;
  socksRcvdCnt_ = 0;
  const uint32_t session = session_;
  TCustomNetSocket::TriggerSessionConnectedSpecial(0);
  if (session != session_ || hSocket_ == INVALID_SOCKET_HANDLE) return;
  // Application data that came right behind the reply is still in the
  // socket: offer it now rather than wait for another notification.
  Winsock::u_long pending = 0;
  if (Winsock::ioctlsocket(hSocket_, Winsock::FIONREAD, &pending) == 0 && pending > 0) TriggerDataAvailable(0);
}

void TCustomSocksNetSocket::SocksFailed(int error, const std::string& msg)
{
  const uint32_t session = session_;
  // The socks error event comes first, then the base connected event with the error, then the
  // handle is closed; each later step is skipped if a handler closed or reused the socket.
  TriggerSocksError(error, msg);
  if (session != session_) return;
  socksPhase_ = 0;
  socksRcvdCnt_ = 0;
  TCustomNetSocket::TriggerSessionConnectedSpecial(error);
  if (session != session_) return;
  CloseSocketHandle(true, error);
}

void TCustomSocksNetSocket::SendSocksData(const std::string& bytes)
{
  // Goes through the ordinary Send path; TriggerDataSent hides the resulting notifications while a
  // phase is active.
  Send(bytes.data(), static_cast<int>(bytes.size()));
}

void TCustomSocksNetSocket::SendSocks4Request()
{
  // Version 4, command 1 (connect), then the 2-byte port.
  std::string request{4, 1};
  AppendPort(request, socksTargetPort_);
  if (socksLevel_ == "4A") {
    // 0.0.0.1: "the name follows".
    request += std::string{0, 0, 0, 1};
  } else {
    // The 4 bytes of socksTargetAddr_ as held, from the lookup in Connect.
    request.append(reinterpret_cast<const char*>(&socksTargetAddr_), 4);
  }
  request += socksUsercode_;
  // The user code ends with a zero byte; level 4A then appends the host name, also
  // zero-terminated.
  request += '\0';
  if (socksLevel_ == "4A") {
    request += addrStr_;
    request += '\0';
  }
  SendSocksData(request);
}

void TCustomSocksNetSocket::SendUserPassword()
{
  // Rechecked here because each length must fit the single byte that carries it.
  std::string tooLong = SocksFieldTooLong(true);
  if (!tooLong.empty()) {
    SocksFailed(socksInternalError, tooLong);
    return;
  }
  // Version 1, user code length, user code, password length, password.
  std::string request{1, static_cast<char>(socksUsercode_.size())};
  request += socksUsercode_;
  request += static_cast<char>(socksPassword_.size());
  request += socksPassword_;
  SendSocksData(request);
}

void TCustomSocksNetSocket::SendSocks5Connect()
{
  std::string tooLong = SocksFieldTooLong(false);
  if (!tooLong.empty()) {
    SocksFailed(socksInternalError, tooLong);
    return;
  }
  // The target always goes as a name: the proxy resolves it.
  std::string request{5, 1, 0, 3, static_cast<char>(addrStr_.size())};
  request += addrStr_;
  AppendPort(request, socksTargetPort_);
  SendSocksData(request);
}

// ---------------------------------------------------------------------------
// Events

void TCustomSocksNetSocket::TriggerSessionClosed(int error)
{
  // Closing while authentication is in progress is reported to the handler as an authentication
  // failure.
  if (socksPhase_ == 2) TriggerSocksAuthState(socksAuthFailure);
  TCustomNetSocket::TriggerSessionClosed(error);
}

void TCustomSocksNetSocket::TriggerDataSent(int error)
{
  // The negotiation's own requests are not the application's data.
  if (socksPhase_ != 0) return;
  TCustomNetSocket::TriggerDataSent(error);
}

void TCustomSocksNetSocket::TriggerSocksConnected(int error)
{
  // Each event fires only when its handler is assigned.
  if (OnSocksConnected) OnSocksConnected(this, error);
}

void TCustomSocksNetSocket::TriggerSocksError(int error, const std::string& msg)
{
  if (OnSocksError) OnSocksError(this, error, msg);
}

void TCustomSocksNetSocket::TriggerSocksAuthState(TSocksAuthState authState)
{
  if (OnSocksAuthState) OnSocksAuthState(this, authState);
}
