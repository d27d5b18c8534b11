// TCustomNetSocket: addressing, connecting, listening, accepting, name
// lookups and the names of both ends.
#include <cstring>

#include "net/NetSocket.h"

namespace {

// The size handed to the asynchronous lookups. The host entry they return, with all the data it
// points to, has to fit in this buffer.
const int kLookupBufferSize = 1025;

std::string ErrorWithCode(int code)
{
  // Same text form as the address file's error helper, but for a given code instead of the last
  // error.
  return NetSocketErrorDesc(code) + " (#" + std::to_string(code) + ")";
}

std::string Dotted(uint32_t addr)
{
  // The value stays in network order; it is wrapped in TInAddr unchanged before conversion.
  return NetSocket_inet_ntoa(Winsock::TInAddr{addr});
}

// Every address of a host entry, dotted, in order.
void AddAddresses(const Winsock::THostEnt* entry, TStringList& list)
{
  // IPv4 only: an entry whose addresses are not 4 bytes wide adds nothing.
  if (!entry || entry->h_length != 4 || !entry->h_addr_list) return;
  // The address list ends at a null pointer.
  for (char** p = entry->h_addr_list; *p; ++p) {
    uint32_t addr;
    std::memcpy(&addr, *p, 4);
    list.Add(Dotted(addr));
  }
}

// The host's name followed by its aliases.
void AddNames(const Winsock::THostEnt* entry, TStringList& list)
{
  // Without an official name nothing is added, not even the aliases.
  if (!entry || !entry->h_name) return;
  list.Add(entry->h_name);
  if (entry->h_aliases)
    for (char** p = entry->h_aliases; *p; ++p) list.Add(*p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Addressing

void TCustomNetSocket::SetAddr(const std::string& value)
{
  // Settings change only while closed, because Connect and Listen resolve them once and keep the
  // numbers in sin_ and the protocol fields.
  if (state_ != wsClosed) {
    RaiseException("Cannot change Addr if not closed");
    return;
  }
  std::string v = Trim(value);
  // Blank text unassigns the address, so the next Connect or Listen refuses to start for lack of
  // one.
  if (v.empty()) {
    addrStr_.clear();
    addrAssigned_ = false;
    addrResolved_ = false;
    return;
  }
  // The same text keeps the cached number; any other text makes the next Connect or Listen resolve
  // it again.
  if (addrAssigned_ && v == addrStr_) return;
  addrStr_ = v;
  addrAssigned_ = true;
  addrResolved_ = false;
}

void TCustomNetSocket::SetRemotePort(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Cannot change Port if not closed");
    return;
  }
  std::string v = Trim(value);
  if (v.empty()) {
    portStr_.clear();
    portAssigned_ = false;
    portResolved_ = false;
    return;
  }
  if (portAssigned_ && v == portStr_) return;
  portStr_ = v;
  portAssigned_ = true;
  portResolved_ = false;
}

void TCustomNetSocket::SetProto(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Cannot change Proto if not closed");
    return;
  }
  std::string v = Trim(value);
  if (v.empty()) {
    protoStr_.clear();
    protoAssigned_ = false;
    protoResolved_ = false;
    return;
  }
  if (protoAssigned_ && v == protoStr_) return;
  protoStr_ = v;
  protoAssigned_ = true;
  protoResolved_ = false;
}

void TCustomNetSocket::SetLocalAddr(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Cannot change LocalAddr if not closed");
    return;
  }
  std::string v = Trim(value);
  localAddrStr_ = v.empty() ? "0.0.0.0" : v;
}

void TCustomNetSocket::SetLocalPort(const std::string& value)
{
  if (state_ != wsClosed) {
    RaiseException("Cannot change LocalPort if not closed");
    return;
  }
  std::string v = Trim(value);
  // Stored trimmed. Unlike the remote settings, an empty text is kept as it is rather than
  // unassigning; Connect resolves it again after any change.
  if (v == localPortStr_) return;
  localPortStr_ = v;
  localPortResolved_ = false;
}

// ---------------------------------------------------------------------------
// Connect, Bind, Listen, Accept

void TCustomNetSocket::Connect()
{
  // A handle that is left over while the state is already closed does not block a new connect.
  if (hSocket_ != INVALID_SOCKET_HANDLE && state_ != wsClosed) {
    RaiseException("Connect: Socket already in use");
    return;
  }
  if (!portAssigned_) {
    RaiseException("Connect: No Port Specified");
    return;
  }
  if (!addrAssigned_) {
    RaiseException("Connect: No IP Address Specified");
    return;
  }
  if (!protoAssigned_) {
    RaiseException("Connect: No Protocol Specified");
    return;
  }
  // Protocol comes first because the socket type depends on it and the service lookup for the port
  // needs the protocol text. Each step is cached by its flag, so reconnecting with unchanged
  // settings skips all lookups. Any failure is reported once, prefixed "connect: ".
  try {
    if (!protoResolved_) {
      protocol_ = NetSocketResolveProto(protoStr_);
      // Any protocol other than TCP or UDP opens a raw socket; for example "icmp" resolves to a
      // number and gets SOCK_RAW.
      type_ = protocol_ == Winsock::IPPROTO_TCP   ? Winsock::SOCK_STREAM
              : protocol_ == Winsock::IPPROTO_UDP ? Winsock::SOCK_DGRAM
                                                  : Winsock::SOCK_RAW;
      protoResolved_ = true;
    }
    if (!portResolved_) {
      // The resolver returns host order; sockaddr needs network order.
      sin_.sin_port = Winsock::htons(NetSocketResolvePort(portStr_, protoStr_));
      portResolved_ = true;
    }
    // Port 0 names no peer.
    if (sin_.sin_port == 0) throw ESocketException("Winsock Resolve Port: Invalid Port.");
    if (!localPortResolved_) {
      // The local port is resolved as a service of the same protocol; the result stays in host
      // order.
      localPortNum_ = NetSocketResolvePort(localPortStr_, protoStr_);
      localPortResolved_ = true;
    }
    if (!addrResolved_) {
      sin_.sin_addr.S_addr = NetSocketResolveHost(addrStr_);
      addrResolved_ = true;
    }
  } catch (const std::exception& e) {
    RaiseException(std::string("connect: ") + e.what());
    return;
  }

  // Data queued for an earlier session is dropped before the new handle exists.
  DeleteBufferedData();
  hSocket_ = Winsock::socket(Winsock::AF_INET, type_, protocol_);
  if (hSocket_ == INVALID_SOCKET_HANDLE) {
    SocketError("Connect (socket)");
    return;
  }
  // session_ is incremented on every handle change: here, in Listen, Dup, FailBeforeOpened and
  // CloseSocketHandle.
  ++session_;
  closeInvoked_ = false;
  if (type_ == Winsock::SOCK_STREAM && receiveBufferRequest_ > 0) {
    // Before the connect, so that the window offered to the peer can grow
    // to it. A system that refuses keeps its default: only speed differs.
    const int size = receiveBufferRequest_;
    Winsock::setsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_RCVBUF, reinterpret_cast<const char*>(&size),
                        sizeof size);
  }
  // The actual sizes are read back after the request, since the system decides them. A failure
  // closes the handle before any state change.
  int optLen = sizeof sndBufSize_;
  if (Winsock::getsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_SNDBUF, reinterpret_cast<char*>(&sndBufSize_),
                          &optLen) == Winsock::SOCKET_ERROR) {
    FailBeforeOpened("getsockopt(SO_SNDBUF)");
    return;
  }
  optLen = sizeof rcvBufSize_;
  if (Winsock::getsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_RCVBUF, reinterpret_cast<char*>(&rcvBufSize_),
                          &optLen) == Winsock::SOCKET_ERROR) {
    FailBeforeOpened("getsockopt(SO_RCVBUF)");
    return;
  }
  ChangeState(wsOpened);
  // An OnChangeState handler may have closed or moved the socket. Going on would act on a handle
  // that is not in wsOpened, so it is reported as WSAEINVAL.
  if (state_ != wsOpened) {
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("Connect (Invalid operation in OnChangeState)");
    return;
  }

  // UDP always binds, so Bind can read back the local port it got. TCP binds only when a local
  // port or address was given.
  if (type_ == Winsock::SOCK_DGRAM) {
    if (!Bind()) return;
    if (multiCast_) {
      // A TTL of 1 is the multicast default, so nothing is set for it.
      if (multiCastIpTTL_ != 1) {
        int ttl = multiCastIpTTL_;
        if (Winsock::setsockopt(hSocket_, Winsock::IPPROTO_IP, Winsock::IP_MULTICAST_TTL,
                                reinterpret_cast<const char*>(&ttl), sizeof ttl) == Winsock::SOCKET_ERROR) {
          SocketError("setsockopt(IP_MULTICAST_TTL)");
          return;
        }
      }
      // A local address other than "any" selects the interface that outgoing multicast datagrams
      // leave from.
      if (localAddrStr_ != "0.0.0.0") {
        Winsock::TInAddr local{};
        try {
          local.S_addr = NetSocketResolveHost(localAddrStr_);
        } catch (const std::exception& e) {
          RaiseException(std::string("connect: ") + e.what());
          return;
        }
        if (Winsock::setsockopt(hSocket_, Winsock::IPPROTO_IP, Winsock::IP_MULTICAST_IF,
                                reinterpret_cast<const char*>(&local), sizeof local) == Winsock::SOCKET_ERROR) {
          SocketError("setsockopt(IP_MULTICAST_IF)");
          return;
        }
      }
    }
    if (sin_.sin_addr.S_addr == Winsock::INADDR_NONE) {
      int on = 1;
      if (Winsock::setsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_BROADCAST, reinterpret_cast<const char*>(&on),
                              sizeof on) == Winsock::SOCKET_ERROR) {
        SocketError("setsockopt(SO_BROADCAST)");
        return;
      }
    }
  } else {
    int on = -1;
    if (Winsock::setsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                            sizeof on) == Winsock::SOCKET_ERROR) {
      SocketError("setsockopt(SO_REUSEADDR)");
      return;
    }
    // The same on value used for SO_REUSEADDR is passed for TCP_NODELAY.
    if (componentOptions_ & wsoTcpNoDelay) {
      if (Winsock::setsockopt(hSocket_, Winsock::IPPROTO_TCP, Winsock::TCP_NODELAY, reinterpret_cast<const char*>(&on),
                              sizeof on) == Winsock::SOCKET_ERROR) {
        SocketError("setsockopt(IPPROTO_TCP, TCP_NODELAY)");
        return;
      }
    }
    // Linger and keep-alive come from the component settings and are applied before the connect is
    // started.
    SetLingerOption();
    SetKeepAliveOption();
    // Binding happens here only when a local port or a specific local address was set; otherwise
    // the system picks both during connect.
    if ((localPortNum_ != 0 || localAddrStr_ != "0.0.0.0") && !Bind()) return;
  }

  selectMask_ = Winsock::FD_READ | Winsock::FD_WRITE | Winsock::FD_ACCEPT | Winsock::FD_CONNECT | Winsock::FD_CLOSE;
  // Notifications arrive at handle_ as WM_ASYNCSELECT. WSAAsyncSelect also makes the socket
  // non-blocking, which is why connect below normally ends with WSAEWOULDBLOCK.
  if (Winsock::WSAAsyncSelect(hSocket_, handle_, WM_ASYNCSELECT, selectMask_) != 0) {
    SocketError("WSAAsyncSelect");
    return;
  }

  // UDP has no handshake: the socket counts as connected at once, and the session event fires with
  // error 0.
  if (type_ == Winsock::SOCK_DGRAM) {
    ChangeState(wsConnected);
    TriggerSessionConnectedSpecial(0);
    return;
  }
  if (CheckLogOptions(loWsockInfo))
    DebugLog(loWsockInfo, "TNetSocket will connect to " + Dotted(sin_.sin_addr.S_addr) + ":" +
                              std::to_string(Winsock::ntohs(sin_.sin_port)));
  // Even an immediate success enters wsConnecting, the same as a pending one.
  if (Winsock::connect(hSocket_, reinterpret_cast<const Winsock::TSockAddr*>(&sin_), sizeof sin_) == 0) {
    ChangeState(wsConnecting);
    return;
  }
  int code = Winsock::WSAGetLastError();
  if (code == WSAEWOULDBLOCK) {
    ChangeState(wsConnecting);  // the outcome arrives as FD_CONNECT
    return;
  }
  // Any other failure is kept in lastError_ and reported; the state stays wsOpened.
  lastError_ = code;
  SocketError("Connect");
}

bool TCustomNetSocket::Bind()
{
  // Binds to the local address and port, then reads back what the system assigned. Returns false
  // after raising, so callers stop.
  Winsock::TSockAddrIn local{};
  local.sin_family = Winsock::AF_INET;
  local.sin_port = Winsock::htons(localPortNum_);
  try {
    local.sin_addr.S_addr = NetSocketResolveHost(localAddrStr_);
  } catch (const std::exception& e) {
    RaiseException(std::string("Bind socket failed - ") + e.what());
    return false;
  }
  if (Winsock::bind(hSocket_, reinterpret_cast<const Winsock::TSockAddr*>(&local), sizeof local) != 0) {
    lastError_ = Winsock::WSAGetLastError();
    RaiseException("Bind socket failed - " + ErrorWithCode(lastError_));
    return false;
  }
  int len = sizeof local;
  if (Winsock::getsockname(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&local), &len) != 0) {
    lastError_ = Winsock::WSAGetLastError();
    RaiseException("Winsock get socket name failed - " + ErrorWithCode(lastError_));
    return false;
  }
  // Port 0 becomes the port the system chose. It is stored as both number and text and marked
  // resolved, so the next Connect does not resolve it again.
  localPortNum_ = Winsock::ntohs(local.sin_port);
  localPortStr_ = std::to_string(localPortNum_);
  localPortResolved_ = true;
  return true;
}

void TCustomNetSocket::Listen()
{
  if (!portAssigned_) {
    // WSAEINVAL is set so that SocketError reports a code for a missing setting.
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("listen: port not assigned");
    return;
  }
  if (!protoAssigned_) {
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("listen: protocol not assigned");
    return;
  }
  if (!addrAssigned_) {
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("listen: address not assigned");
    return;
  }
  try {
    if (!protoResolved_) {
      // A "raw_" prefix, in any case, opens a raw socket for the protocol named after it:
      // "raw_icmp" resolves "icmp". substr(4, 10) passes at most ten characters on. Without the
      // prefix, anything but UDP listens as a stream.
      if (protoStr_.size() >= 4 && SameText(protoStr_.substr(0, 4), "raw_")) {
        type_ = Winsock::SOCK_RAW;
        protocol_ = NetSocketResolveProto(protoStr_.substr(4, 10));
      } else {
        protocol_ = NetSocketResolveProto(protoStr_);
        type_ = protocol_ == Winsock::IPPROTO_UDP ? Winsock::SOCK_DGRAM : Winsock::SOCK_STREAM;
      }
      protoResolved_ = true;
    }
    if (!portResolved_) {
      // The port's service lookup uses the whole protocol text, prefix included.
      sin_.sin_port = Winsock::htons(NetSocketResolvePort(portStr_, protoStr_));
      portResolved_ = true;
    }
    if (!addrResolved_) {
      sin_.sin_addr.S_addr = NetSocketResolveHost(addrStr_);
      addrResolved_ = true;
    }
  } catch (const std::exception& e) {
    RaiseException(std::string("listen: ") + e.what());
    return;
  }

  DeleteBufferedData();
  hSocket_ = Winsock::socket(Winsock::AF_INET, type_, protocol_);
  if (hSocket_ == INVALID_SOCKET_HANDLE) {
    SocketError("socket");
    return;
  }
  ++session_;
  closeInvoked_ = false;
  // Only UDP sockets with reuseAddr_ get SO_REUSEADDR, and it is set before bind, which it
  // affects.
  if (type_ == Winsock::SOCK_DGRAM && reuseAddr_) {
    int on = 1;
    if (Winsock::setsockopt(hSocket_, Winsock::SOL_SOCKET, Winsock::SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                            sizeof on) == Winsock::SOCKET_ERROR) {
      FailBeforeOpened("setsockopt(SO_REUSEADDR)");
      return;
    }
  }
  // The socket binds to Addr and Port themselves, the values held in sin_; a failure closes the
  // handle without any state change.
  if (Winsock::bind(hSocket_, reinterpret_cast<const Winsock::TSockAddr*>(&sin_), sizeof sin_) != 0) {
    FailBeforeOpened("Bind");
    return;
  }
  // The socket passes through wsBound first; a listen failure is reported from wsBound.
  ChangeState(wsBound);

  if (type_ == Winsock::SOCK_STREAM) {
    if (Winsock::listen(hSocket_, listenBacklog_) != 0) {
      SocketError("Listen");
      return;
    }
    ChangeState(wsListening);
  } else if (type_ == Winsock::SOCK_RAW) {
    if (componentOptions_ & wsoSIO_RCVALL) {
      DWORD on = 1, returned = 0;
      if (NetSocket_WSAIoctl(hSocket_, Winsock::SIO_RCVALL, &on, sizeof on, nullptr, 0, &returned, nullptr, nullptr) ==
          Winsock::SOCKET_ERROR) {
        SocketError("WSAIoctl(SIO_RCVALL)");
        return;
      }
    }
    // Raw and UDP sockets have nothing to accept: they pass through wsListening straight to
    // wsConnected and start receiving.
    ChangeState(wsListening);
    ChangeState(wsConnected);
  } else if (type_ == Winsock::SOCK_DGRAM) {
    if (multiCast_) {
      Winsock::TIpMreq request{};
      // The group text goes through inet_addr without name resolution. The membership is joined on
      // the interface of the bound address.
      request.imr_multiaddr.S_addr = Winsock::inet_addr(multiCastAddrStr_.c_str());
      request.imr_interface = sin_.sin_addr;
      if (Winsock::setsockopt(hSocket_, Winsock::IPPROTO_IP, Winsock::IP_ADD_MEMBERSHIP,
                              reinterpret_cast<const char*>(&request), sizeof request) == Winsock::SOCKET_ERROR) {
        SocketError("setsockopt(IP_ADD_MEMBERSHIP)");
        return;
      }
    }
    ChangeState(wsListening);
    ChangeState(wsConnected);
  } else {
    RaiseException("Listen: unexpected protocol.");
    return;
  }

  // A listening TCP socket only needs accept and close notices; the others also read and write.
  selectMask_ = type_ == Winsock::SOCK_STREAM
                    ? Winsock::FD_ACCEPT | Winsock::FD_CLOSE
                    : Winsock::FD_READ | Winsock::FD_WRITE | Winsock::FD_ACCEPT | Winsock::FD_CLOSE;
  if (Winsock::WSAAsyncSelect(hSocket_, handle_, WM_ASYNCSELECT, selectMask_) != 0) SocketError("WSAASyncSelect");
}

TSocket TCustomNetSocket::Accept()
{
  if (state_ != wsListening) {
    Winsock::WSASetLastError(WSAEINVAL);
    SocketError("not a listening socket");
    return INVALID_SOCKET_HANDLE;
  }
  int len = sizeof sin_;
  // The peer's address is written into sin_, replacing the address held there.
  acceptedSocket_ = Winsock::accept(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&sin_), &len);
  if (acceptedSocket_ == INVALID_SOCKET_HANDLE) {
    SocketError("Accept");
    return INVALID_SOCKET_HANDLE;
  }
  return acceptedSocket_;
}

// ---------------------------------------------------------------------------
// Name lookups

// The library may still write into the buffer of a lookup that was
// cancelled: it is left to it rather than freed (1 KB per cancelled lookup).
void TCustomNetSocket::AbandonDnsLookupBuffer()
{
  // release() gives up ownership without freeing the buffer, and does so only while a request is
  // pending.
  if (dnsLookupHandle_) (void)dnsLookupBuffer_.release();
}

// A new request replaces the pending one, without an event.
void TCustomNetSocket::ReplacePendingLookup()
{
  if (dnsLookupHandle_) {
    // The handle is cleared before the cancel, so a late reply to the old request fails the handle
    // check in FinishLookup.
    HANDLE old = dnsLookupHandle_;
    AbandonDnsLookupBuffer();
    dnsLookupHandle_ = nullptr;
    Winsock::WSACancelAsyncRequest(old);
  }
  // Results are cleared for every new request, even one that then fails to start.
  dnsResult_.clear();
  dnsResultList_.Clear();
}

char* TCustomNetSocket::NewLookupBuffer()
{
  // Each new request starts with no saved reply, so a reply kept for an earlier request is never
  // replayed.
  earlyReply_ = false;
  // Assigning frees the previous buffer unless AbandonDnsLookupBuffer released it first.
  dnsLookupBuffer_ = std::make_unique<char[]>(kLookupBufferSize);
  return dnsLookupBuffer_.get();
}

void TCustomNetSocket::AdoptLookupRequest(HANDLE request, const std::string& failure)
{
  // A null request means the lookup did not start; the Winsock error text is appended to the given
  // message.
  if (!request) {
    RaiseException(failure + ErrorWithCode(Winsock::WSAGetLastError()));
    return;
  }
  dnsLookupHandle_ = request;
  if (earlyReply_) {
    // The reply came in before the handle was known.
    earlyReply_ = false;
    TMessage saved = earlyReplyMsg_;
    // The saved reply goes to the handler for its own message. That handler now finds the handle
    // set and compares it with the reply's WParam.
    if (saved.Msg == WM_ASYNCGETHOSTBYADDR)
      WMAsyncGetHostByAddr(saved);
    else
      WMAsyncGetHostByName(saved);
  }
}

void TCustomNetSocket::FinishLookup(TMessage& msg, void (*collect)(const Winsock::THostEnt*, TStringList&))
{
  // A reply that arrives while no handle is set is taken to belong to the request being started;
  // it is kept for AdoptLookupRequest to replay.
  if (!dnsLookupHandle_) {
    earlyReplyMsg_ = msg;
    earlyReply_ = true;
    return;
  }
  // Replies to replaced or cancelled requests carry another handle and are dropped without an
  // event.
  if (reinterpret_cast<HANDLE>(msg.WParam) != dnsLookupHandle_) return;
  dnsLookupHandle_ = nullptr;
  // The high word of LParam holds the lookup's error. On success the buffer holds the host entry,
  // and the first collected item becomes dnsResult_. The done event fires in both cases.
  int error = HIWORD(msg.LParam);
  if (error == 0) {
    collect(reinterpret_cast<const Winsock::THostEnt*>(dnsLookupBuffer_.get()), dnsResultList_);
    if (dnsResultList_.Count() > 0) dnsResult_ = dnsResultList_[0];
  }
  TriggerDnsLookupDone(error);
}

void TCustomNetSocket::DnsLookup(const std::string& hostName)
{
  // An empty name both raises and fires the done event with WSAEINVAL.
  if (hostName.empty()) {
    RaiseException("DNS lookup: invalid host name.");
    TriggerDnsLookupDone(WSAEINVAL);
    return;
  }
  ReplacePendingLookup();

  uint32_t addr = Winsock::inet_addr(hostName.c_str());
  // Dotted text is answered at once, without the window or a lookup, and fires the done event with
  // error 0.
  if (addr != Winsock::INADDR_NONE) {
    dnsResult_ = Dotted(addr);
    dnsResultList_.Add(dnsResult_);
    TriggerDnsLookupDone(0);
    return;
  }
  // Asynchronous lookups reply through the window, so none can start without it.
  if (!handle_) {
    RaiseException("DNS Lookup: Window not assigned");
    return;
  }
  char* buffer = NewLookupBuffer();
  AdoptLookupRequest(
      Winsock::WSAAsyncGetHostByName(handle_, WM_ASYNCGETHOSTBYNAME, hostName.c_str(), buffer, kLookupBufferSize),
      hostName + ": can't start DNS lookup - ");
}

void TCustomNetSocket::WMAsyncGetHostByName(TMessage& msg)
{
  // A forward lookup collects every address of the host.
  FinishLookup(msg, AddAddresses);
}

bool TCustomNetSocket::CheckReverseLookupAddr(const std::string& hostAddr)
{
  // Accepts 1 to 256 characters, the same limit as NetSocketResolveHost; the text itself is not
  // checked here.
  if (!hostAddr.empty() && hostAddr.size() < 257) return true;
  RaiseException("Reverse DNS Lookup: Invalid host name.");
  TriggerDnsLookupDone(WSAEINVAL);
  return false;
}

void TCustomNetSocket::ReverseDnsLookup(const std::string& hostAddr)
{
  if (!CheckReverseLookupAddr(hostAddr)) return;
  ReplacePendingLookup();
  if (!handle_) {
    RaiseException("Reverse DNS Lookup: Window not assigned");
    return;
  }
  // The text becomes 4 network-order bytes, passed as the address to look up.
  uint32_t addr = Winsock::inet_addr(hostAddr.c_str());
  char* buffer = NewLookupBuffer();
  AdoptLookupRequest(Winsock::WSAAsyncGetHostByAddr(handle_, WM_ASYNCGETHOSTBYADDR, reinterpret_cast<const char*>(&addr),
                                                    4, Winsock::AF_INET, buffer, kLookupBufferSize),
                     hostAddr + ": can't start reverse DNS lookup - ");
}

void TCustomNetSocket::WMAsyncGetHostByAddr(TMessage& msg)
{
  // A reverse lookup collects the official name and then the aliases.
  FinishLookup(msg, AddNames);
}

// A blocking variant with the same results and event; it completes before returning and needs no
// window.
void TCustomNetSocket::ReverseDnsLookupSync(const std::string& hostAddr)
{
  if (!CheckReverseLookupAddr(hostAddr)) return;
  ReplacePendingLookup();
  uint32_t addr = Winsock::inet_addr(hostAddr.c_str());
  Winsock::THostEnt* entry = Winsock::gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, Winsock::AF_INET);
  if (!entry) {
    // The lookup's error code is passed to the done event; the result list stays empty.
    TriggerDnsLookupDone(Winsock::WSAGetLastError());
    return;
  }
  AddNames(entry, dnsResultList_);
  if (dnsResultList_.Count() > 0) dnsResult_ = dnsResultList_[0];
  TriggerDnsLookupDone(0);
}

void TCustomNetSocket::CancelDnsLookup()
{
  // With no pending request nothing happens and no event fires.
  if (!dnsLookupHandle_) return;
  HANDLE request = dnsLookupHandle_;
  // The buffer is given up before the cancel, because the library may still write into it.
  AbandonDnsLookupBuffer();
  dnsLookupHandle_ = nullptr;
  if (Winsock::WSACancelAsyncRequest(request) != 0) {
    // A lookup that has just finished cannot be cancelled any more; its
    // reply, still on its way, is ignored like that of a cancelled one.
    if (Winsock::WSAGetLastError() != WSAEALREADY) {
      SocketError("WSACancelAsyncRequest");
      return;
    }
  }
  // A cancel is reported as WSAEINTR through the done event, except while the component is being
  // destroyed.
  if (!HasState(csDestroying)) TriggerDnsLookupDone(WSAEINTR);
}

// ---------------------------------------------------------------------------
// Names of both ends

std::string TCustomNetSocket::GetPeerAddr()
{
  // Returns the text "error" instead of raising when not connected; a failed call is also reported
  // through SocketError.
  if (state_ != wsConnected) return "error";
  Winsock::TSockAddrIn peer{};
  int len = sizeof peer;
  if (Winsock::getpeername(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&peer), &len) != 0) {
    SocketError("GetPeerAddr");
    return "error";
  }
  return Dotted(peer.sin_addr.S_addr);
}

std::string TCustomNetSocket::GetPeerPort()
{
  if (state_ != wsConnected) return "error";
  Winsock::TSockAddrIn peer{};
  int len = sizeof peer;
  if (Winsock::getpeername(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&peer), &len) != 0) {
    SocketError("GetPeerPort");
    return "error";
  }
  return std::to_string(Winsock::ntohs(peer.sin_port));
}

int TCustomNetSocket::GetPeerName(Winsock::TSockAddrIn& name, int nameLen)
{
  // nameLen is taken by value. Returns getpeername's result, or -1 when not connected.
  if (state_ != wsConnected) return -1;
  return Winsock::getpeername(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&name), &nameLen);
}

std::string TCustomNetSocket::GetXAddr()
{
  // The local end has a name only when bound, listening or connected; any failure gives "error"
  // without a report.
  if (state_ != wsBound && state_ != wsConnected && state_ != wsListening) return "error";
  Winsock::TSockAddrIn local{};
  int len = sizeof local;
  if (Winsock::getsockname(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&local), &len) != 0) return "error";
  return Dotted(local.sin_addr.S_addr);
}

std::string TCustomNetSocket::GetXPort()
{
  if (state_ != wsBound && state_ != wsConnected && state_ != wsListening) return "error";
  Winsock::TSockAddrIn local{};
  int len = sizeof local;
  if (Winsock::getsockname(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&local), &len) != 0) return "error";
  return Format("%d", static_cast<int>(Winsock::ntohs(local.sin_port)));
}

int TCustomNetSocket::GetSockName(Winsock::TSockAddrIn& name, int& nameLen)
{
  // No state check: the call goes straight to the current handle.
  return Winsock::getsockname(hSocket_, reinterpret_cast<Winsock::TSockAddr*>(&name), &nameLen);
}

void TCustomNetSocket::FailBeforeOpened(const char* op)
{
  // The code is saved first because closesocket can overwrite the last error; it is restored so
  // SocketError reports the original failure.
  int code = Winsock::WSAGetLastError();
  Winsock::closesocket(hSocket_);
  hSocket_ = INVALID_SOCKET_HANDLE;
  ++session_;
  Winsock::WSASetLastError(code);
  SocketError(op);
}
