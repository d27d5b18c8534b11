// TCustomSocksNetSocket: an outgoing TCP connection through a SOCKS 4, 4A or
// 5 proxy. With SocksServer set, Connect goes to the proxy instead of the
// target and the negotiation runs inside the session-connected and
// data-available steps; OnSessionConnected fires only once the proxy reports
// the tunnel open (0), or with the SOCKS error code when it fails, after
// which the socket is closed.
//
// Every close resets SocksServer, SocksPort and SocksLevel: set them again
// before each Connect.
#pragma once

#include <cstdint>
#include <string>

#include "net/NetSocket.h"
#include "platform/TypInfo.h"

KESTR_ENUM(TSocksAuthentication, socksNoAuthentication, socksAuthenticateUsercode)
KESTR_ENUM(TSocksAuthState, socksAuthStart, socksAuthSuccess, socksAuthFailure, socksAuthNotRequired)

using TSocksConnected = Closure<void(TObject* sender, int error)>;
using TSocksError = Closure<void(TObject* sender, int error, const std::string& msg)>;
using TSocksAuthStateEvent = Closure<void(TObject* sender, TSocksAuthState authState)>;

// Error codes of a failed negotiation (passed to OnSocksError, then to
// OnSessionConnected). A receive error is reported with its own code.
enum TSocksErrorCode : int {
  socksProtocolError = 20001,
  socksVersionError = 20002,
  socksAuthMethodError = 20003,
  socksGeneralFailure = 20004,
  socksConnectionNotAllowed = 20005,
  socksNetworkUnreachable = 20006,
  socksHostUnreachable = 20007,
  socksConnectionRefused = 20008,
  socksTtlExpired = 20009,
  socksUnknownCommand = 20010,
  socksUnknownAddressType = 20011,
  socksUnassignedError = 20012,
  socksInternalError = 20013,
  socksAuthenticationFailed = 20015,
  socksRejectedOrFailed = 20016,
};

class TCustomSocksNetSocket : public TCustomNetSocket {
  KESTR_CLASS(TCustomSocksNetSocket, TCustomNetSocket)
public:
  explicit TCustomSocksNetSocket(TComponent* owner);

  // With SocksServer set: the protocol must be TCP, the proxy's name and
  // port and the target port are resolved, then the connection to the proxy
  // starts. For level 5, a target name, user name or password longer than
  // its length byte can tell is refused before anything is sent.
  void Connect() override;
  // Refused while a SOCKS server is set.
  void Listen() override;

  // --- Properties
  const std::string& SocksServer() const { return socksServer_; }
  virtual void SetSocksServer(const std::string& value);
  const std::string& SocksPort() const { return socksPort_; }
  virtual void SetSocksPort(const std::string& value);
  // "4", "4A" or "5" (default); "4a" is taken as "4A".
  const std::string& SocksLevel() const { return socksLevel_; }
  void SetSocksLevel(const std::string& value);
  // The SOCKS 4 user id, or the SOCKS 5 user name.
  const std::string& SocksUsercode() const { return socksUsercode_; }
  void SetSocksUsercode(const std::string& value) { socksUsercode_ = value; }
  const std::string& SocksPassword() const { return socksPassword_; }
  void SetSocksPassword(const std::string& value) { socksPassword_ = value; }
  TSocksAuthentication SocksAuthentication() const { return socksAuthentication_; }
  void SetSocksAuthentication(TSocksAuthentication value) { socksAuthentication_ = value; }
  // The negotiation step: 0 none, 1 greeting (or SOCKS 4 request) sent, 2
  // user and password sent, 3 connect request sent.
  int SocksPhase() const { return socksPhase_; }
  // What the SOCKS 5 success reply named as the proxy's end of the tunnel.
  const std::string& BoundAddr() const { return boundAddr_; }
  const std::string& BoundPort() const { return boundPort_; }

  // --- Events
  // The TCP connection to the proxy is up (0) or failed.
  TSocksConnected OnSocksConnected;
  TSocksError OnSocksError;
  TSocksAuthStateEvent OnSocksAuthState;

protected:
  void AssignDefaultValue() override;
  void TriggerSessionConnectedSpecial(int error) override;
  bool TriggerDataAvailable(int error) override;
  void TriggerSessionClosed(int error) override;
  void TriggerDataSent(int error) override;

  virtual void TriggerSocksConnected(int error);
  virtual void TriggerSocksError(int error, const std::string& msg);
  virtual void TriggerSocksAuthState(TSocksAuthState authState);

  // Ends a failed negotiation: OnSocksError, OnSessionConnected (error),
  // then the socket is closed.
  void SocksFailed(int error, const std::string& msg);

private:
  // Reads the reply being gathered up to `needed` bytes; never past it, so
  // whatever follows stays in the socket for the next step. False while it
  // is incomplete.
  bool ReadReply(int needed);
  void HandleGreetingReply();
  void HandleAuthReply();
  void HandleSocks4Reply();
  void HandleSocks5Reply();
  void SendSocksData(const std::string& bytes);
  void SendSocks4Request();
  void SendUserPassword();
  void SendSocks5Connect();
  // The tunnel is open: OnSessionConnected (0), then the application is
  // offered what already arrived behind the reply.
  void SocksConnected();
  // Why the SOCKS request cannot carry the current values; empty when it can.
  std::string SocksFieldTooLong(bool credentials) const;
  bool IsSocks4() const { return socksLevel_[0] == '4'; }

  std::string socksServer_;
  std::string socksPort_;
  std::string socksLevel_ = "5";
  std::string socksUsercode_;
  std::string socksPassword_;
  TSocksAuthentication socksAuthentication_ = socksNoAuthentication;
  bool socksServerAssigned_ = false;
  bool socksPortAssigned_ = false;
  int socksPhase_ = 0;
  // The method offered in the SOCKS 5 greeting: 0 none, 2 user/password.
  uint8_t socksAuthNumber_ = 0;
  // The target in network order: its port, and for level 4 its address.
  uint16_t socksTargetPort_ = 0;
  uint32_t socksTargetAddr_ = 0;
  // Large enough for the longest reply: a SOCKS 5 reply naming a bound host
  // of 255 characters is 262 bytes.
  uint8_t socksRcvdBuf_[262] = {};
  int socksRcvdCnt_ = 0;
  std::string boundAddr_;
  std::string boundPort_;
};
