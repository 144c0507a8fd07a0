#pragma once

namespace testing_support {

// While an object of this class lives, the allocations by operator new on the threads named
// succeed `allowance` times between them and then fail with std::bad_alloc, as they would once the
// memory runs out. Only for a child process (RunInChild): a thread of the test runner itself could
// be the one that fails.
class RunOutOfMemory {
public:
    enum class Threads {
        This,   // the thread that makes the object
        Others, // every other thread
    };
    RunOutOfMemory(long allowance, Threads failing);
    ~RunOutOfMemory();
    RunOutOfMemory(const RunOutOfMemory&) = delete;
    RunOutOfMemory& operator=(const RunOutOfMemory&) = delete;
};

} // namespace testing_support
