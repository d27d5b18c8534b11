// Prints a marker only a 32-bit Windows process can print.
#include <cstdio>
#include "platform/Win.h"

int main()
{
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  std::printf("kestr-i686-ok %u\n", static_cast<unsigned>(sizeof(void*)));
  return info.dwNumberOfProcessors > 0 ? 0 : 1;
}
