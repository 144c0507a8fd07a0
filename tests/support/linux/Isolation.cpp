/*
 * Gives tests their own view of the system: a private mount namespace, mounts that undo
 * themselves, loop-device and FUSE mounts of image files, a chrooted run, and a child with its own
 * process table. ScopedMount's factories create the target folder and mount; on failure they
 * return null with a readable reason in `why`, and the object unmounts lazily when destroyed.
 * RunInOwnRoot and RunWithOwnProcessTable enter their namespaces only in forked children, so the
 * test process keeps its own. RunProgram starts the external tools that the image and FUSE mounts
 * use.
 */
#include "support/Isolation.h"

#include "support/ChildProcess.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testing_support {
namespace {

// Same coding as RunInChild: a negative pid, a failed wait or a death by signal give 102.
int WaitFor(pid_t child) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
    return WEXITSTATUS(status);
}

} // namespace

// Detaches the calling process from the shared mount table and makes every mount below / private,
// so later mounts made here do not spread out.
bool UsePrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::unique_ptr<ScopedMount> ScopedMount::Make(const std::string& type, const std::string& source,
                                               const std::string& target, const std::string& options,
                                               std::string& why) {
    std::error_code ignored;
    // Errors are ignored here; a missing folder makes mount fail and report it in `why`.
    std::filesystem::create_directories(target, ignored);
    // An empty options string passes null data to mount rather than an empty string.
    if (::mount(source.c_str(), target.c_str(), type.c_str(), 0, options.empty() ? nullptr : options.c_str()) == 0)
        return std::unique_ptr<ScopedMount>(new ScopedMount(target));
    why = "mount -t " + type + " on " + target + ": " + std::strerror(errno);
    return nullptr;
}

std::unique_ptr<ScopedMount> ScopedMount::Bind(const std::string& source, const std::string& target, std::string& why) {
    std::error_code ignored;
    std::filesystem::create_directories(target, ignored);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
        return std::unique_ptr<ScopedMount>(new ScopedMount(target));
    why = "mount --bind " + source + " " + target + ": " + std::strerror(errno);
    return nullptr;
}

std::unique_ptr<ScopedMount> ScopedMount::Image(const std::string& type, const std::string& image,
                                                const std::string& target, std::string& why,
                                                const std::vector<std::string>& program) {
    std::error_code ignored;
    std::filesystem::create_directories(target, ignored);
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why = std::string("/dev/loop-control: ") + std::strerror(errno);
        return nullptr;
    }
    // Preset so that a run which finds no free device at once still leaves a reason.
    why = "no free loop device";
    // Another process may take the free device first; the next free one is asked for then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Returns the number of a free device, e.g. 3 for /dev/loop3.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) break;
        const std::string device = "/dev/loop" + std::to_string(number);
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        const bool attached = loop >= 0 && backing >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
        // errno is saved before the close calls can overwrite it.
        const int attachError = errno;
        if (backing >= 0) ::close(backing);
        if (!attached) {
            if (loop >= 0) ::close(loop);
            why = device + ": " + std::strerror(attachError);
            // EBUSY means another process configured that device in between; any other error ends
            // the search.
            if (attachError == EBUSY) continue;
            break;
        }
        // The mount holds the device from here on; closing it lets it go with the mount.
        bool mounted = false;
        if (program.empty()) {
            mounted = ::mount(device.c_str(), target.c_str(), type.c_str(), 0, nullptr) == 0;
            why = mounted ? "" : "mount -t " + type + " " + device + " " + target + ": " + std::strerror(errno);
        } else {
            std::vector<std::string> command = program;
            // The tool is called with the device and target appended, e.g. {"tool", "-o", "ro"}
            // runs tool -o ro /dev/loop3 target.
            command.insert(command.end(), {device, target});
            mounted = RunProgram(command) == 0;
            why = mounted ? "" : program[0] + " " + device + " " + target + " failed";
        }
        ::close(loop);
        ::close(control);
        // With loop closed and nothing mounted, the device has no holder left for autoclear to
        // wait on.
        if (!mounted) return nullptr;
        return std::unique_ptr<ScopedMount>(new ScopedMount(target));
    }
    ::close(control);
    // Reached after eight busy devices or on the first other failure; `why` names the last device
    // tried.
    return nullptr;
}

std::unique_ptr<ScopedMount> ScopedMount::Fuse(const std::vector<std::string>& command, const std::string& image,
                                               const std::string& target, bool blockDevice, std::string& why) {
    // Checked first so that a machine without FUSE gives a plain reason instead of a failing
    // program.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = std::string("/dev/fuse: ") + std::strerror(errno);
        return nullptr;
    }
    std::error_code ignored;
    std::filesystem::create_directories(target, ignored);
    std::string source = image;
    int loop = -1;
    // With blockDevice, the program is given a loop device backed by the image in place of the
    // image itself.
    if (blockDevice) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
        if (control >= 0) ::close(control);
        // When no free number is found, this names /dev/loop-1, and opening it is skipped because
        // number < 0.
        source = "/dev/loop" + std::to_string(number);
        loop = number < 0 ? -1 : ::open(source.c_str(), O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        // Given back to the system once the FUSE program, its last user, closes it.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        const bool attached = loop >= 0 && backing >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
        // Set before the outcome is known; it counts only when attached is false, and a later
        // failure overwrites it.
        why = source + ": " + std::strerror(errno);
        if (backing >= 0) ::close(backing);
        if (!attached) {
            if (loop >= 0) ::close(loop);
            return nullptr;
        }
    }
    std::vector<std::string> line;
    // IMAGE and TARGET are placeholders. For example, {"tool", "IMAGE", "TARGET"} becomes tool
    // /dev/loop3 /mnt/t with blockDevice, and tool img /mnt/t without it.
    for (const std::string& word : command) line.push_back(word == "IMAGE" ? source : word == "TARGET" ? target : word);
    const int code = RunProgram(line);
    // Held open until the program has run, so autoclear cannot release the device before the
    // program opens it.
    if (loop >= 0) ::close(loop);
    if (code != 0) {
        // RunProgram gives -1 both when spawning fails and when the program does not exit
        // normally, and both read here as not installed.
        why = command.front() + (code == -1 ? " is not installed" : " failed with " + std::to_string(code));
        return nullptr;
    }
    return std::unique_ptr<ScopedMount>(new ScopedMount(target));
}

// MNT_DETACH unmounts lazily, so a mount still in use does not hold up the destructor; the result
// is not checked.
ScopedMount::~ScopedMount() { ::umount2(target_.c_str(), MNT_DETACH); }

// Runs body in a forked child that has private mounts, has run prepare, has /proc bound into root,
// and is chrooted there. The child's string comes back through a pipe: the result of body, or
// nullopt with the reason in `why`.
std::optional<std::string> RunInOwnRoot(const std::string& root, const std::function<bool(std::string& why)>& prepare,
                                        const std::function<std::string()>& body, std::string& why) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        why = "pipe";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The first byte tells a result ('R') from the reason why there is none ('S').
        std::string message = "S";
        // The child leaves through _exit, so this destructor does not run; the bind ends with the
        // child's mount namespace.
        std::unique_ptr<ScopedMount> proc;
        std::string reason;
        if (!UsePrivateMounts()) {
            message += std::string("no mount namespace of its own: ") + std::strerror(errno);
        } else if (!prepare(reason)) {
            message += reason;
        } else if (!(proc = ScopedMount::Bind("/proc", root + "/proc", reason))) {
            message += reason;
        } else if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) {
            message += std::string("chroot: ") + std::strerror(errno);
        } else {
            try {
                // Only a body that returns normally gets the 'R' prefix; an exception keeps 'S'
                // and appends its text.
                message = "R" + body();
            } catch (const std::exception& failure) {
                message += std::string("the body failed: ") + failure.what();
            }
        }
        // Writes in a loop because a pipe may take only part of a long message; a failed write
        // leaves the parent a shorter message.
        for (std::size_t written = 0; written < message.size();) {
            const ssize_t n = ::write(channel[1], message.data() + written, message.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[4096];
    // Reads until end of file, which comes once the child's write end closes at _exit. The pipe is
    // O_CLOEXEC, so programs the body starts do not inherit that end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    const int status = WaitFor(child);
    // A child that died before writing, or ended with a nonzero code, yields no result; a death by
    // signal shows as "ended with 102".
    if (status != 0 || message.empty()) {
        why = "the child ended with " + std::to_string(status);
        return std::nullopt;
    }
    if (message.front() == 'S') {
        why = message.substr(1);
        return std::nullopt;
    }
    // Strips the prefix: a body returning "ok" sends "Rok", and the result is "ok".
    return message.substr(1);
}

// Starts the command by searching PATH, sends its stdout to /dev/null, waits, and returns its exit
// code. It returns -1 when the program cannot be started or does not exit normally; stdin and
// stderr stay the test's.
int RunProgram(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    // The strings in command must outlive the spawn; the array ends with the null that the
    // argument list requires.
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // environ is passed, so the program sees the test's environment.
    const int spawned = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// CLONE_NEWPID moves only later children into the new table, so body runs one fork further down,
// and its /proc mount stays inside the private mount namespace. 77 comes back when the namespaces
// or either mount cannot be had; otherwise body's code passes up through both children.
int RunWithOwnProcessTable(const std::function<int()>& body) {
    return RunInChild([&] {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        // The first child in the new namespace is its process 1; /proc is mounted afresh for it.
        return RunInChild([&] {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return 77;
            return body();
        });
    });
}

} // namespace testing_support
