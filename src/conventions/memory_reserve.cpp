#include "conventions/memory_reserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zul::memory_reserve {
namespace {

// Above the runtime's pool for exceptions in flight: 64 objects of 1 KiB and their headers,
// 72,704 bytes in the GNU runtime where pointers have 64 bits.
constexpr std::size_t kReserveBytes = 96 * 1024;

void* reserve = nullptr;
bool spent = false;

// The first refusal: the reserve goes back and the refusal is thrown at once, not tried
// again, so that what the reserve leaves is there for the throw and for the end of the run.
// Later refusals throw as the standard allocation does.
void GiveBack() {
  std::free(reserve);
  reserve = nullptr;
  spent = true;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool Take() {
  if (reserve == nullptr) reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(GiveBack);
  return true;
}

bool Spent() { return spent; }

}  // namespace zul::memory_reserve
