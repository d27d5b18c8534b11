#include "platform/ObjectInstance.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Guard.h"
#include "platform/SysUtils.h"

namespace {

// One stub: the code, then the closure it calls. The code moves the return
// address aside, pushes the record as an extra first argument and jumps to
// InstanceProc, a stdcall function of five arguments: on return it pops the
// four the caller pushed plus the record.
struct Instance {
  uint8_t code[12];
  TWndMethod method;
  Instance* nextFree;
};

LRESULT __stdcall InstanceProc(Instance* self, HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
  TMessage message{msg, wParam, lParam, 0};
  // A copy: the handler may free its own stub.
  TWndMethod method = self->method;
  GuardedVoid([&] { method(message); });
  return message.Result;
}

class InstancePool {
public:
  static InstancePool& Get()
  {
    static InstancePool* pool = new InstancePool;  // stubs may outlive static destruction
    return *pool;
  }

  Instance* Take()
  {
    std::lock_guard guard(lock_);
    if (!free_) Grow();
    Instance* i = free_;
    free_ = i->nextFree;
    return i;
  }

  void Give(Instance* i)
  {
    std::lock_guard guard(lock_);
    i->method = TWndMethod();
    i->nextFree = free_;
    free_ = i;
  }

private:
  void Grow()
  {
    const size_t kBlock = 65536;
    void* block = VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!block) RaiseLastOSError();
    auto* items = static_cast<Instance*>(block);
    size_t count = kBlock / sizeof(Instance);
    for (size_t n = 0; n < count; ++n) {
      Instance* i = new (&items[n]) Instance();
      i->nextFree = free_;
      free_ = i;
    }
  }

  std::mutex lock_;
  Instance* free_ = nullptr;
};

}  // namespace

WNDPROC MakeObjectInstance(const TWndMethod& method)
{
  Instance* i = InstancePool::Get().Take();
  i->method = method;
  uint8_t* c = i->code;
  uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(i));
  c[0] = 0x58;  // pop eax (return address)
  c[1] = 0x68;  // push imm32 (the record)
  std::memcpy(c + 2, &self, 4);
  c[6] = 0x50;  // push eax
  c[7] = 0xE9;  // jmp rel32
  int32_t rel = static_cast<int32_t>(reinterpret_cast<intptr_t>(&InstanceProc) - reinterpret_cast<intptr_t>(c + 12));
  std::memcpy(c + 8, &rel, 4);
  FlushInstructionCache(GetCurrentProcess(), c, sizeof(i->code));
  return reinterpret_cast<WNDPROC>(static_cast<void*>(c));
}

void FreeObjectInstance(WNDPROC instance)
{
  if (!instance) return;
  InstancePool::Get().Give(reinterpret_cast<Instance*>(reinterpret_cast<void*>(instance)));
}
