// The test program's own operator new, which fails on request; it is the plain one otherwise.

#include "support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// Read by every allocation. The constructor stores it last with release order, so an allocation
// that sees it armed also sees the new maker, makerFails and allowance.
std::atomic<bool> armed{false};
std::thread::id maker;
bool makerFails = false;
std::atomic<long> allowance{0};

} // namespace

void* operator new(std::size_t size) {
    // An allocation fails only while armed, on the chosen side of the thread test, and once the
    // allowance is spent. With allowance 2, the first two matching allocations pass (fetch_sub
    // returns 2, then 1), and the third and every later one fail as the counter keeps falling.
    if (armed.load(std::memory_order_acquire) && (std::this_thread::get_id() == maker) == makerFails &&
        allowance.fetch_sub(1, std::memory_order_relaxed) <= 0)
        throw std::bad_alloc();
    // A zero-byte request still gets its own distinct block.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace testing_support {

RunOutOfMemory::RunOutOfMemory(long allowed, Threads failing) {
    maker = std::this_thread::get_id();
    makerFails = failing == Threads::This;
    allowance.store(allowed, std::memory_order_relaxed);
    armed.store(true, std::memory_order_release);
}

RunOutOfMemory::~RunOutOfMemory() { armed.store(false, std::memory_order_release); }

} // namespace testing_support
