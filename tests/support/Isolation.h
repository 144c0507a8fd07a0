#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    static std::unique_ptr<ScopedMount> Make(const std::string& type, const std::string& source,
                                             const std::string& target, const std::string& options, std::string& why);
    static std::unique_ptr<ScopedMount> Bind(const std::string& source, const std::string& target, std::string& why);
    // Mounts the file system of type `type` held in the file `image` through a loop device, which
    // is given back to the system when the mount goes. With `program`, that program mounts it (a
    // FUSE driver), given the device and the target after its own arguments.
    static std::unique_ptr<ScopedMount> Image(const std::string& type, const std::string& image,
                                              const std::string& target, std::string& why,
                                              const std::vector<std::string>& program = {});
    // Mounts the file system held in the file `image` with a FUSE program: `command` runs with
    // "IMAGE" replaced by the image, or by a loop device that holds it where `blockDevice` (as
    // exfat-fuse asks of root), and "TARGET" by `target`. None, with the reason, where the program
    // is missing or fails.
    static std::unique_ptr<ScopedMount> Fuse(const std::vector<std::string>& command, const std::string& image,
                                             const std::string& target, bool blockDevice, std::string& why);
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

private:
    explicit ScopedMount(std::string target) : target_(std::move(target)) {}
    std::string target_;
};

// Runs `body` in a child process that has a mount namespace of its own and sees nothing but what
// lies beneath `root`, the mount table included: `prepare` runs first in the new namespace (it may
// mount file systems beneath `root` and make files there), then `root` becomes the child's root
// folder, with the system's /proc in it. Returns what `body` returns; none, with the reason in
// `why`, where the machine refuses such a namespace or `prepare` fails.
std::optional<std::string> RunInOwnRoot(const std::string& root, const std::function<bool(std::string& why)>& prepare,
                                        const std::function<std::string()>& body, std::string& why);

// Runs a program found on the PATH with its arguments and waits for it, its chatter on standard
// output dropped (what went wrong still shows on standard error); its exit code, or -1 when it
// could not be started or did not exit.
int RunProgram(const std::vector<std::string>& command);

// Runs `body` in a child process that sees only its own descendants in /proc (a PID namespace of
// its own), so that a look at every process of the machine can be complete. Returns `body`'s
// result, or 77 where the machine refuses such a namespace.
int RunWithOwnProcessTable(const std::function<int()>& body);

} // namespace testing_support
