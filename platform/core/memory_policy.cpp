#include "platform/core/memory_policy.h"

#include <malloc.h>

namespace qvt {

void SetProcessMemoryPolicy() {
  constexpr int kOwnMappingBytes = 128 * 1024;  // glibc's own starting value
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
}

}  // namespace qvt
