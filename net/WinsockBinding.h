// The process-wide binding to Windows Sockets. The library is loaded by
// name on first use ("wsock32.dll", and "ws2_32.dll" for WSAIoctl), each
// entry point is resolved by name on its first call, WSAStartup asks for
// version 1.1, and the library is unloaded when the last socket goes. No
// other code of the program calls Windows Sockets: the program imports
// neither library.
//
// The thin routines live in namespace Winsock under the library's own
// names. Tests may install a table of overrides to force orderings a real
// stack cannot (an override can reach the library through Winsock::Direct).
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Types and constants of Windows Sockets 1.1 (wsock32's own option numbers).

namespace Winsock {

using TSocket = UINT_PTR;
using u_short = unsigned short;
using u_long = unsigned long;
constexpr TSocket INVALID_SOCKET = ~TSocket(0);
constexpr int SOCKET_ERROR = -1;

struct TInAddr {
  uint32_t S_addr;  // network order
};

struct TSockAddr {
  uint16_t sa_family;
  char sa_data[14];
};

struct TSockAddrIn {
  int16_t sin_family;
  uint16_t sin_port;  // network order
  TInAddr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(TSockAddrIn) == sizeof(TSockAddr));

struct THostEnt {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;
};

struct TServEnt {
  char* s_name;
  char** s_aliases;
  int16_t s_port;  // network order
  char* s_proto;
};

struct TProtoEnt {
  char* p_name;
  char** p_aliases;
  int16_t p_proto;
};

struct TWSAData {
  uint16_t wVersion;
  uint16_t wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
};

struct TLinger {
  uint16_t l_onoff;
  uint16_t l_linger;
};

struct TIpMreq {
  TInAddr imr_multiaddr;
  TInAddr imr_interface;
};

struct TTcpKeepAlive {
  ULONG onoff;
  ULONG keepalivetime;
  ULONG keepaliveinterval;
};

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int SOCK_RAW = 3;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr int IPPROTO_RAW = 255;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int TCP_NODELAY = 0x0001;
// Winsock 1.1 numbers (wsock32.dll), not the ws2_32 ones.
constexpr int IP_MULTICAST_IF = 2;
constexpr int IP_MULTICAST_TTL = 3;
constexpr int IP_ADD_MEMBERSHIP = 5;
constexpr long FIONREAD = 0x4004667F;
constexpr DWORD SIO_RCVALL = 0x98000001;
constexpr DWORD SIO_KEEPALIVE_VALS = 0x98000004;
constexpr uint32_t INADDR_ANY = 0;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFF;
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr int MSG_OOB = 1;

// ---------------------------------------------------------------------------
// The operations, in the order they are resolved: return type, name,
// parameters, forwarded arguments.

#define KESTR_WINSOCK_OPERATIONS(X)                                                                              \
  X(int, WSAStartup, (WORD versionRequested, TWSAData * data), (versionRequested, data))                         \
  X(int, WSACleanup, (), ())                                                                                     \
  X(void, WSASetLastError, (int error), (error))                                                                 \
  X(int, WSAGetLastError, (), ())                                                                                \
  X(int, WSACancelAsyncRequest, (HANDLE asyncTask), (asyncTask))                                                 \
  X(HANDLE, WSAAsyncGetHostByName, (HWND window, UINT msg, const char* name, char* buf, int bufLen),             \
    (window, msg, name, buf, bufLen))                                                                            \
  X(HANDLE, WSAAsyncGetHostByAddr,                                                                               \
    (HWND window, UINT msg, const char* addr, int len, int type, char* buf, int bufLen),                         \
    (window, msg, addr, len, type, buf, bufLen))                                                                 \
  X(int, WSAAsyncSelect, (TSocket s, HWND window, UINT msg, long events), (s, window, msg, events))              \
  X(TServEnt*, getservbyname, (const char* name, const char* proto), (name, proto))                              \
  X(TProtoEnt*, getprotobyname, (const char* name), (name))                                                      \
  X(THostEnt*, gethostbyname, (const char* name), (name))                                                        \
  X(THostEnt*, gethostbyaddr, (const char* addr, int len, int type), (addr, len, type))                          \
  X(int, gethostname, (char* name, int len), (name, len))                                                        \
  X(TSocket, socket, (int af, int type, int protocol), (af, type, protocol))                                     \
  X(int, shutdown, (TSocket s, int how), (s, how))                                                               \
  X(int, setsockopt, (TSocket s, int level, int name, const char* value, int len), (s, level, name, value, len)) \
  X(int, getsockopt, (TSocket s, int level, int name, char* value, int* len), (s, level, name, value, len))      \
  X(int, sendto, (TSocket s, const char* buf, int len, int flags, const TSockAddr* to, int toLen),               \
    (s, buf, len, flags, to, toLen))                                                                             \
  X(int, send, (TSocket s, const char* buf, int len, int flags), (s, buf, len, flags))                           \
  X(u_short, ntohs, (u_short value), (value))                                                                    \
  X(int, listen, (TSocket s, int backlog), (s, backlog))                                                         \
  X(int, ioctlsocket, (TSocket s, long cmd, u_long* arg), (s, cmd, arg))                                         \
  X(int, WSAIoctl,                                                                                               \
    (TSocket s, DWORD code, void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned, void* overlapped,   \
     void* completion),                                                                                          \
    (s, code, in, inLen, out, outLen, returned, overlapped, completion))                                         \
  X(char*, inet_ntoa, (TInAddr in), (in))                                                                        \
  X(u_long, inet_addr, (const char* text), (text))                                                               \
  X(u_short, htons, (u_short value), (value))                                                                    \
  X(int, getsockname, (TSocket s, TSockAddr * name, int* len), (s, name, len))                                   \
  X(int, getpeername, (TSocket s, TSockAddr * name, int* len), (s, name, len))                                   \
  X(int, connect, (TSocket s, const TSockAddr* name, int len), (s, name, len))                                   \
  X(int, closesocket, (TSocket s), (s))                                                                          \
  X(int, bind, (TSocket s, const TSockAddr* name, int len), (s, name, len))                                      \
  X(TSocket, accept, (TSocket s, TSockAddr * addr, int* len), (s, addr, len))                                    \
  X(int, recv, (TSocket s, char* buf, int len, int flags), (s, buf, len, flags))                                 \
  X(int, recvfrom, (TSocket s, char* buf, int len, int flags, TSockAddr* from, int* fromLen),                    \
    (s, buf, len, flags, from, fromLen))

#define KESTR_WINSOCK_DECLARE(ret, name, params, args) ret name params;
#define KESTR_WINSOCK_MEMBER(ret, name, params, args) ret(WINAPI* name) params = nullptr;

// The thin routines: an override when a test installed one, else the
// library's entry point.
KESTR_WINSOCK_OPERATIONS(KESTR_WINSOCK_DECLARE)

// Always the library's entry point.
namespace Direct {
KESTR_WINSOCK_OPERATIONS(KESTR_WINSOCK_DECLARE)
}

// One pointer per operation; nil ones are not overridden.
struct TApiTable {
  KESTR_WINSOCK_OPERATIONS(KESTR_WINSOCK_MEMBER)
};

// Installs overrides (nil removes them). For tests: the table must outlive
// its installation.
void SetOverrides(const TApiTable* table);

}  // namespace Winsock

// ---------------------------------------------------------------------------
// Loading, use count, version

// Resolves an entry point of "wsock32.dll", loading and starting the library
// first when needed; an empty name only loads and starts it. Raises
// ESocketException on failure (nothing is kept then, a later call retries).
FARPROC LoadWinsock(const char* name);
// The same for "ws2_32.dll" (which needs wsock32 loaded and started first).
FARPROC LoadWs2_32(const char* name);
// Releases both libraries when no socket uses them: WSACleanup, FreeLibrary,
// every cached entry point forgotten.
void UnloadWinsock();
bool WinsockLoaded();

// The number of sockets alive plus callers inside a counted routine.
int WinsockUseCount();
// Raise / lower the use count; lowering it below 1 unloads the library.
// Both return the new count.
int WinsockAddUse();
int WinsockReleaseUse();

// Holds one use of the library for a scope.
class TWinsockUse {
public:
  TWinsockUse() { WinsockAddUse(); }
  ~TWinsockUse() { WinsockReleaseUse(); }
  TWinsockUse(const TWinsockUse&) = delete;
  TWinsockUse& operator=(const TWinsockUse&) = delete;
};

// The version asked of WSAStartup (low byte, high byte); both 1. They can
// change only while the library is not loaded: false otherwise.
uint8_t WinsockReqVerLow();
uint8_t WinsockReqVerHigh();
bool SetWinsockReqVerLow(uint8_t value);
bool SetWinsockReqVerHigh(uint8_t value);
// What WSAStartup reported.
Winsock::TWSAData WinsockData();

// Counted routines for callers that own no socket: the library cannot be
// unloaded while they run.
int NetSocket_gethostname(char* name, int len);
int NetSocket_getsockopt(Winsock::TSocket s, int level, int name, char* value, int* len);
int NetSocket_WSAIoctl(Winsock::TSocket s, DWORD code, void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned,
                       void* overlapped, void* completion);
// The dotted form of an address (network order).
std::string NetSocket_inet_ntoa(Winsock::TInAddr in);
