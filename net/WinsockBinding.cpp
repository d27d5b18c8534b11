/*
 * Loads Windows Sockets on demand and routes every socket call through a cache of entry points.
 * One process-wide Binding, made on first use and never destroyed, holds the module handles, use
 * count, requested version, WSAStartup's data and one cached pointer per operation. One lock
 * guards it all, except the atomic reads of the cache and the overrides. Each routine first
 * consults a test override table, then goes through Direct, which resolves its entry via Entry and
 * loads the library on first need. The use count rises and falls with TWinsockUse, and once it
 * drops to zero the libraries are unloaded and the cache is cleared, so the next call loads
 * everything again.
 */
#include "net/WinsockBinding.h"

#include <atomic>

#include "net/NetSocketErrors.h"
#include "platform/Sync.h"

namespace {

enum Operation {
// Expands to one enumerator per operation in list order; OpCount, after the last one, sizes the
// entry cache.
#define KESTR_WINSOCK_ENUM(ret, name, params, args) Op_##name,
  KESTR_WINSOCK_OPERATIONS(KESTR_WINSOCK_ENUM) OpCount
};

struct Binding {
  // The lock is taken again by a thread that already holds it: Entry calls the loaders, LoadWs2_32
  // calls LoadWinsock, and WinsockReleaseUse calls UnloadWinsock. It must therefore allow re-entry
  // by the same thread.
  TCriticalSection lock;
  HMODULE wsock32 = nullptr;
  HMODULE ws2_32 = nullptr;
  int useCount = 0;
  uint8_t reqVerLow = 1;
  uint8_t reqVerHigh = 1;
  Winsock::TWSAData data = {};
  // Read without the lock once set; cleared under it.
  std::atomic<FARPROC> entries[OpCount] = {};
  std::atomic<const Winsock::TApiTable*> overrides{nullptr};

  static Binding& Get()
  {
    // The Binding is allocated and never deleted, so UnitEnd's destructor and any call made during
    // static destruction still find it alive.
    static Binding* binding = new Binding;  // lives to the end of the process
    return *binding;
  }
};

std::wstring ErrorTail(DWORD code)
{
  // Code 5, for example, gives the system text followed by " (#5)".
  return SysErrorMessage(code) + L" (#" + std::to_wstring(code) + L")";
}

FARPROC Resolve(HMODULE lib, const char* name, const wchar_t* libName)
{
  FARPROC p = GetProcAddress(lib, name);
  if (!p) {
    // The error is read at once, before building the message can overwrite it.
    DWORD code = GetLastError();
    throw ESocketException(L"Procedure " + StringToWide(name) + L" not found in " + libName + L" - " + ErrorTail(code));
  }
  return p;
}

// The cached entry point of an operation, resolved on first use.
FARPROC Entry(Operation op, const char* name)
{
  Binding& b = Binding::Get();
  // This is the fast path without the lock. The acquire load pairs with the release store below,
  // so a pointer seen here is fully resolved.
  if (FARPROC p = b.entries[op].load(std::memory_order_acquire)) return p;
  std::lock_guard guard(b.lock);
  // The cache is checked again under the lock, because another thread may have resolved the entry
  // in the meantime.
  FARPROC p = b.entries[op].load();
  if (!p) {
    // Only WSAIoctl is taken from ws2_32; every other operation comes from wsock32.
    p = op == Op_WSAIoctl ? LoadWs2_32(name) : LoadWinsock(name);
    b.entries[op].store(p, std::memory_order_release);
  }
  return p;
}

// Unloads what is left at the end of the program when no socket remains.
struct UnitEnd {
  ~UnitEnd()
  {
    // A socket still alive at exit keeps the libraries loaded.
    if (WinsockUseCount() == 0) UnloadWinsock();
  }
} unitEnd;

}  // namespace

namespace Winsock {

// Each operation gets two functions. The public one takes a non-null override member when a table
// is installed; otherwise it calls the Direct one, which resolves the operation's entry through
// Entry and calls it.
#define KESTR_WINSOCK_DEFINE(ret, name, params, args)                                        \
  ret name params                                                                            \
  {                                                                                          \
    const TApiTable* o = Binding::Get().overrides.load(std::memory_order_acquire);           \
    if (o && o->name) return o->name args;                                                   \
    return Direct::name args;                                                                \
  }                                                                                          \
  ret Direct::name params                                                                    \
  {                                                                                          \
    using Fn = ret(WINAPI*) params;                                                          \
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(Entry(Op_##name, #name))) args; \
  }
KESTR_WINSOCK_OPERATIONS(KESTR_WINSOCK_DEFINE)

void SetOverrides(const TApiTable* table)
{
  // The release store pairs with the acquire load in each routine, so a routine that sees the
  // table also sees its filled-in members.
  Binding::Get().overrides.store(table, std::memory_order_release);
}

}  // namespace Winsock

namespace {

// The system may still run a cancelled asynchronous lookup inside the socket
// library after the last socket is gone: unloading keeps the code mapped, so
// that thread never executes freed memory.
void PinModule(const wchar_t* name)
{
  HMODULE pinned = nullptr;
  // The handle and the result are ignored. The pin keeps the module mapped after any number of
  // FreeLibrary calls.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned);
}

}  // namespace

FARPROC LoadWinsock(const char* name)
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  // WSAStartup runs only on the first load. Later calls only resolve the name.
  if (!b.wsock32) {
    HMODULE lib = LoadLibraryW(L"wsock32.dll");
    if (!lib) {
      DWORD code = GetLastError();
      throw ESocketException(L"Unable to load wsock32.dll - " + ErrorTail(code));
    }
    b.wsock32 = lib;
    PinModule(L"wsock32.dll");
    try {
      auto startup = reinterpret_cast<int(WINAPI*)(WORD, Winsock::TWSAData*)>(
          reinterpret_cast<void (*)()>(Resolve(lib, "WSAStartup", L"wsock32.dll")));
      // MAKEWORD puts reqVerLow in the low byte, so the defaults ask for version 1.1 (0x0101).
      int rc = startup(MAKEWORD(b.reqVerLow, b.reqVerHigh), &b.data);
      if (rc != 0) throw ESocketException(L"Winsock startup error wsock32.dll - " + ErrorTail(rc));
    } catch (...) {
      // Not started: keep nothing, so that a later call tries again.
      b.wsock32 = nullptr;
      FreeLibrary(lib);
      throw;
    }
  }
  // An empty name only loads and starts the library, and the call returns nullptr.
  if (!name || !*name) return nullptr;
  return Resolve(b.wsock32, name, L"wsock32.dll");
}

FARPROC LoadWs2_32(const char* name)
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  // wsock32 is loaded and started before ws2_32, under the same lock.
  LoadWinsock("");
  if (!b.ws2_32) {
    HMODULE lib = LoadLibraryW(L"ws2_32.dll");
    if (!lib) {
      DWORD code = GetLastError();
      throw ESocketException(L"Unable to load ws2_32.dll - " + ErrorTail(code));
    }
    b.ws2_32 = lib;
    PinModule(L"ws2_32.dll");
  }
  if (!name || !*name) return nullptr;
  return Resolve(b.ws2_32, name, L"ws2_32.dll");
}

void UnloadWinsock()
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  // Nothing happens when the library is not loaded or a use is still held.
  if (!b.wsock32 || b.useCount != 0) return;
  auto cleanup =
      reinterpret_cast<int(WINAPI*)()>(reinterpret_cast<void (*)()>(GetProcAddress(b.wsock32, "WSACleanup")));
  if (cleanup) cleanup();
  if (b.ws2_32) FreeLibrary(b.ws2_32);
  FreeLibrary(b.wsock32);
  b.ws2_32 = nullptr;
  b.wsock32 = nullptr;
  // With the cache cleared, the next call through Entry reloads the library and runs WSAStartup
  // again.
  for (auto& e : b.entries) e.store(nullptr);
}

bool WinsockLoaded()
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  return b.wsock32 != nullptr;
}

int WinsockUseCount()
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  return b.useCount;
}

int WinsockAddUse()
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  return ++b.useCount;
}

int WinsockReleaseUse()
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  int count = --b.useCount;
  // A release below 1 is clamped and unloads. From 0, for example, the count becomes -1, is stored
  // as 0, the libraries are unloaded, and 0 is returned.
  if (count < 1) {
    b.useCount = 0;
    UnloadWinsock();
  }
  return count < 0 ? 0 : count;
}

uint8_t WinsockReqVerLow()
{
  // The version is read without the lock.
  return Binding::Get().reqVerLow;
}

uint8_t WinsockReqVerHigh()
{
  return Binding::Get().reqVerHigh;
}

bool SetWinsockReqVerLow(uint8_t value)
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  // While the library is loaded, a set succeeds only when the value equals the current one. With 1
  // in use, setting 1 returns true and setting 2 returns false.
  if (b.wsock32) return b.reqVerLow == value;
  b.reqVerLow = value;
  return true;
}

bool SetWinsockReqVerHigh(uint8_t value)
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  if (b.wsock32) return b.reqVerHigh == value;
  b.reqVerHigh = value;
  return true;
}

Winsock::TWSAData WinsockData()
{
  Binding& b = Binding::Get();
  std::lock_guard guard(b.lock);
  // A copy is taken under the lock. Before the first startup it is all zeros.
  return b.data;
}

int NetSocket_gethostname(char* name, int len)
{
  // The use held for the call keeps a concurrent release of the last socket from unloading the
  // library mid-call.
  TWinsockUse use;
  return Winsock::gethostname(name, len);
}

int NetSocket_getsockopt(Winsock::TSocket s, int level, int name, char* value, int* len)
{
  TWinsockUse use;
  return Winsock::getsockopt(s, level, name, value, len);
}

int NetSocket_WSAIoctl(Winsock::TSocket s, DWORD code, void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned,
                       void* overlapped, void* completion)
{
  TWinsockUse use;
  return Winsock::WSAIoctl(s, code, in, inLen, out, outLen, returned, overlapped, completion);
}

std::string NetSocket_inet_ntoa(Winsock::TInAddr in)
{
  TWinsockUse use;
  const char* text = Winsock::inet_ntoa(in);
  // The text is copied at once, because inet_ntoa returns a buffer owned by the library. A null
  // result becomes an empty string.
  return text ? text : "";
}
