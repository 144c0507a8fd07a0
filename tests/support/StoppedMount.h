#pragma once

#include <memory>
#include <string>

namespace testing_support {

// A file system in user space whose program is stopped (SIGSTOP), as a network share that went to
// sleep or a FUSE program that hangs: whatever asks that file system anything waits until the
// program goes on. A bindfs of `source` on `target`, made in the calling process's own mount
// namespace (UsePrivateMounts first). At its end, also when the test fails, the program goes on
// and the mount goes; should the test process die first, the program is killed with it.
class StoppedMount {
public:
    // None, with the reason in `why`, where there is no /dev/fuse or no bindfs.
    static std::unique_ptr<StoppedMount> Make(const std::string& source, const std::string& target, std::string& why);
    ~StoppedMount();
    StoppedMount(const StoppedMount&) = delete;
    StoppedMount& operator=(const StoppedMount&) = delete;

    // Lets the program answer again; the mount stays until the end.
    void Resume();
    // Whether the program is still stopped and the mount still there, for a test's message.
    std::string Condition() const;

private:
    StoppedMount(int program, std::string target) : program_(program), target_(std::move(target)) {}
    int program_;
    std::string target_;
};

} // namespace testing_support
