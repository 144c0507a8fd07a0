#pragma once

namespace testing_support {

// While an object of this class lives, the allocations by operator new on every thread other than
// the one that made it succeed `allowance` times between them and then fail with std::bad_alloc,
// as they would once the memory runs out. Only for a child process (RunInChild): a thread of the
// test runner itself could be the one that fails.
class OtherThreadsRunOutOfMemory {
public:
    explicit OtherThreadsRunOutOfMemory(long allowance);
    ~OtherThreadsRunOutOfMemory();
    OtherThreadsRunOutOfMemory(const OtherThreadsRunOutOfMemory&) = delete;
    OtherThreadsRunOutOfMemory& operator=(const OtherThreadsRunOutOfMemory&) = delete;
};

} // namespace testing_support
