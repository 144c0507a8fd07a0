#pragma once

#include <functional>
#include <memory>
#include <string>

namespace testing_support {

// Gives the calling test process a mount namespace of its own, so that it may mount file
// systems that no other process sees; false where the machine refuses. Every test runs in a
// process of its own, so nothing leaks into other tests.
bool UsePrivateMounts();

// A file system mounted for one test, unmounted when it goes out of scope.
class ScopedMount {
public:
    // Mounts a file system of `type` (options as for mount(8) -o) on `target`, created where
    // missing; none, with the reason in `why`, where it cannot be mounted.
    static std::unique_ptr<ScopedMount> Make(const std::string& type, const std::string& source, const std::string& target,
                                             const std::string& options, std::string& why);
    static std::unique_ptr<ScopedMount> Bind(const std::string& source, const std::string& target, std::string& why);
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

private:
    explicit ScopedMount(std::string target) : target_(std::move(target)) {}
    std::string target_;
};

// Runs `body` in a child process that sees only its own descendants in /proc (a PID namespace of
// its own), so that a look at every process of the machine can be complete. Returns `body`'s
// result, or 77 where the machine refuses such a namespace.
int RunWithOwnProcessTable(const std::function<int()>& body);

} // namespace testing_support
