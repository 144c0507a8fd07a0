#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// How long a test waits for a program under wine to answer: generous, as the machine may be
// busy with other builds; the waits poll and end as soon as the answer is there.
constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it holds or `limit` has passed; true when it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// A program started for a test. One that is still running when the test is over, because the
// test failed before it could close it, is ended, so that nothing is left hanging.
class ProgramRun {
public:
    // `program` is a path of this system, or of the build machine when the tests run under wine.
    explicit ProgramRun(const std::string& program);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    HANDLE Process() const { return process_; }
    DWORD Id() const { return id_; }
    // The exit code once the program has ended within `limit`.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds limit = kPatience) const;

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

} // namespace testing_support
