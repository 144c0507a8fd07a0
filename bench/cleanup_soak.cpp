// Randomized trials against the cleanup: in each, child processes hold a random part of a small
// project in every way a program can (reading, writing, mapped after closing, opened for no
// access, saving over it by renaming), some files are read-only, a folder may be swapped for a
// link to a sample library and a library may be mounted inside the project. It prints the files
// wrongly deleted (held, read-only, or outside the project) and wrongly kept (free, yet still
// there). It runs on the scratch folder's file system, then on tmpfs and on overlayfs mounted in
// a mount namespace of its own where the machine allows, and once more without privileges.
//
//     cleanup_soak [trials per file system, 1000 by default]

#include "bench/BenchSupport.h"
#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "support/FileHolder.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace {

using testing_support::FileHolder;

enum class Fate { Free, Reading, Writing, Mapped, NoAccess, ReadOnly, Saved, OtherUsers };

struct Tally {
    long trials = 0;
    long files = 0;
    long wronglyDeleted = 0;
    long wronglyKept = 0;
    long keptUnjudged = 0; // another user's free files, which an unprivileged run cannot judge
};

constexpr uid_t kNobody = 65534;

void WriteFile(const std::string& path) {
    std::ofstream(path) << "take";
}

bool Exists(const std::string& path) { return platform::PathExists(path); }

// Who runs the cleanup in a trial.
enum class Runner { Root, Unprivileged };

// One trial in `root`: builds a project, hands out fates, cleans up, and counts.
void RunTrial(const std::string& root, long number, std::mt19937& random, Runner runner, bool mountsAllowed, Tally& tally) {
    const std::string project = root + "/proyecto" + std::to_string(number);
    const std::string library = root + "/biblioteca" + std::to_string(number);
    std::filesystem::create_directories(project + "/Sub");
    std::filesystem::create_directories(library);

    std::vector<std::string> found;
    std::map<std::string, Fate> fates;
    std::uniform_int_distribution<int> die(0, 11);
    const char* extensions[] = {".wav", ".h2", ".hdp", ".cue"};
    for (int i = 0; i < 24; ++i) {
        const std::string folder = i < 18 ? project : project + "/Sub";
        const std::string path = folder + "/take" + std::to_string(i) + extensions[i % 4];
        WriteFile(path);
        found.push_back(path);
        const int roll = die(random);
        Fate fate = roll < 5 ? Fate::Free : static_cast<Fate>(roll - 4);
        if (fate == Fate::OtherUsers && runner == Runner::Root) fate = Fate::Free;
        fates[path] = fate;
    }
    // At most one saver a trial: it is a busy process.
    bool saverTaken = false;
    for (auto& [path, fate] : fates) {
        if (fate != Fate::Saved) continue;
        if (saverTaken) fate = Fate::Reading;
        saverTaken = true;
    }

    if (runner == Runner::Unprivileged) {
        ::chown(project.c_str(), kNobody, kNobody);
        ::chown((project + "/Sub").c_str(), kNobody, kNobody);
        for (const auto& [path, fate] : fates) {
            if (fate == Fate::OtherUsers) ::chmod(path.c_str(), 0666); // root's, open to everybody
            else ::chown(path.c_str(), kNobody, kNobody);
        }
    }
    for (const auto& [path, fate] : fates)
        if (fate == Fate::ReadOnly) ::chmod(path.c_str(), 0444);

    std::map<FileHolder::Way, std::vector<std::string>> byWay;
    const std::pair<Fate, FileHolder::Way> ways[] = {{Fate::Reading, FileHolder::Way::Reading},
                                                     {Fate::Writing, FileHolder::Way::Writing},
                                                     {Fate::Mapped, FileHolder::Way::Mapped},
                                                     {Fate::NoAccess, FileHolder::Way::NoAccess}};
    for (const auto& [path, fate] : fates)
        for (const auto& [wayFate, way] : ways)
            if (fate == wayFate) byWay[way].push_back(path);
    // The files are held by the user's own programs, those of an unprivileged run included; the
    // other user's files are held by root's.
    std::vector<std::unique_ptr<FileHolder>> holders;
    const std::optional<uid_t> holdingUser = runner == Runner::Unprivileged ? std::optional<uid_t>(kNobody) : std::nullopt;
    for (const auto& [way, paths] : byWay) holders.push_back(std::make_unique<FileHolder>(paths, way, holdingUser));
    std::vector<std::string> ofOtherUsers;
    for (const auto& [path, fate] : fates)
        if (fate == Fate::OtherUsers && random() % 2 == 0) ofOtherUsers.push_back(path);
    if (!ofOtherUsers.empty()) holders.push_back(std::make_unique<FileHolder>(ofOtherUsers, FileHolder::Way::Reading));
    std::unique_ptr<testing_support::RenamingSaver> saver;
    for (const auto& [path, fate] : fates)
        if (fate == Fate::Saved) saver = std::make_unique<testing_support::RenamingSaver>(path, holdingUser);

    // After the search: the subfolder swapped for a link to the library, whose files bear the
    // same names, and a library mounted inside the project.
    std::vector<std::string> outside;
    if (random() % 3 == 0) {
        for (const std::string& path : found) {
            if (path.find("/Sub/") == std::string::npos) continue;
            const std::string twin = library + path.substr(path.rfind('/'));
            WriteFile(twin);
            outside.push_back(twin);
        }
        std::filesystem::rename(project + "/Sub", project + "/Sub.antes");
        std::filesystem::create_directory_symlink(library, project + "/Sub");
    }
    std::string mounted;
    if (mountsAllowed && random() % 3 == 0) {
        const std::string shelf = root + "/estante" + std::to_string(number);
        std::filesystem::create_directories(shelf);
        WriteFile(shelf + "/sample.wav");
        mounted = project + "/Montada";
        std::filesystem::create_directories(mounted);
        if (::mount(shelf.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            found.push_back(mounted + "/sample.wav");
            outside.push_back(shelf + "/sample.wav");
        } else {
            mounted.clear();
        }
    }

    StringList list;
    for (const std::string& path : found) list.Append(path);
    const CleanupChoices choices{random() % 2 == 0, false};
    auto cleanUp = [&] {
        platform::CleanupFolder folder(project);
        CleanUpProject(list, choices, folder, [&](const std::string& path) { return folder.IsInUse(path); });
    };
    if (runner == Runner::Root) {
        cleanUp();
    } else {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(1);
            cleanUp();
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
    }
    holders.clear();
    saver.reset();

    const bool swapped = !outside.empty() && Exists(project + "/Sub.antes");
    for (const auto& [path, fate] : fates) {
        ++tally.files;
        // Behind the link the project's own files were out of the cleanup's reach.
        if (swapped && path.find("/Sub/") != std::string::npos) continue;
        if (fate == Fate::Free) {
            if (Exists(path)) ++tally.wronglyKept;
        } else if (fate == Fate::OtherUsers) {
            if (Exists(path)) ++tally.keptUnjudged; else ++tally.wronglyDeleted;
        } else if (!Exists(path)) {
            ++tally.wronglyDeleted;
        }
    }
    for (const std::string& path : outside)
        if (!Exists(path)) ++tally.wronglyDeleted;
    ++tally.trials;

    if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(project, ignored);
    std::filesystem::remove_all(library, ignored);
    std::filesystem::remove_all(root + "/estante" + std::to_string(number), ignored);
}

// A program that opens the take over and over, writes to it and closes it again, while the take
// is deleted as soon as it is free. Each time the program's open met the take only after it was
// removed, what it wrote is lost. Returns the deletions and the losses.
std::pair<long, long> RaceAnOpeningProgram(const std::string& root, long trials) {
    const std::string take = root + "/carrera.wav";
    int losses[2];
    if (::pipe2(losses, O_CLOEXEC | O_NONBLOCK) != 0) return {0, 0};
    const pid_t recorder = ::fork();
    if (recorder == 0) {
        for (;;) {
            const int fd = ::open(take.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat info {};
            if (::write(fd, "x", 1) == 1 && ::fstat(fd, &info) == 0 && info.st_nlink == 0 && ::write(losses[1], "L", 1) != 1)
                ::_exit(1);
            ::close(fd);
        }
    }
    long deleted = 0;
    {
        platform::CleanupFolder folder(root);
        for (long trial = 0; trial < trials; ++trial) {
            WriteFile(take);
            for (int attempt = 0; attempt < 10'000 && Exists(take); ++attempt)
                if (folder.Delete(take) == platform::Removal::Deleted) ++deleted;
        }
    }
    ::kill(recorder, SIGKILL);
    ::waitpid(recorder, nullptr, 0);
    long lost = 0;
    char buffer[4096];
    for (ssize_t got; (got = ::read(losses[0], buffer, sizeof buffer)) > 0;) lost += got;
    ::close(losses[0]);
    ::close(losses[1]);
    std::remove(take.c_str());
    return {deleted, lost};
}

void Report(const char* where, const Tally& tally) {
    std::printf("%-22s %5ld trials, %6ld files: %ld wrongly deleted, %ld wrongly kept", where, tally.trials, tally.files,
                tally.wronglyDeleted, tally.wronglyKept);
    if (tally.keptUnjudged > 0) std::printf(" (%ld free files of another user kept: no lease, no view of their processes)", tally.keptUnjudged);
    std::printf("\n");
    std::fflush(stdout);
}

Tally Soak(const std::string& root, long trials, Runner runner, bool mountsAllowed, unsigned seed) {
    std::mt19937 random(seed);
    Tally tally;
    for (long number = 0; number < trials; ++number) RunTrial(root, number, random, runner, mountsAllowed, tally);
    return tally;
}

std::string FileSystemOf(const std::string& path) {
    std::vector<std::string> lines;
    bench::RunProgram({"stat", "-f", "-c", "%T", path}, &lines);
    return lines.empty() ? "?" : lines.front();
}

} // namespace

int main(int argc, char** argv) {
    const long trials = argc > 1 ? std::atol(argv[1]) : 1000;
    if (::geteuid() != 0) {
        std::fprintf(stderr, "cleanup_soak runs as root: it mounts file systems and drops its privileges for one pass\n");
        return 2;
    }
    bench::ScratchFolder scratch;
    ::chmod(scratch.Path().c_str(), 0755);
    const bool mountsAllowed = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    long wrong = 0;
    auto pass = [&](const std::string& root, const std::string& name, Runner runner) {
        const Tally tally = Soak(root, trials, runner, mountsAllowed, 20261213u + static_cast<unsigned>(wrong));
        Report(name.c_str(), tally);
        wrong += tally.wronglyDeleted + tally.wronglyKept;
    };

    pass(scratch.Path(), FileSystemOf(scratch.Path()), Runner::Root);
    pass(scratch.Path(), FileSystemOf(scratch.Path()) + ", unprivileged", Runner::Unprivileged);
    // Not counted as wrong: no deletion on Linux can refuse an open that has already found the
    // file by its name; the last look before the removal narrows that window, and this tells how far.
    const auto [deleted, lost] = RaceAnOpeningProgram(scratch.Path(), trials);
    std::printf("%-22s %5ld deletions while a program opened the take thousands of times a second: "
                "%ld of its opens met the removed take\n", "opening meanwhile", deleted, lost);
    if (!mountsAllowed) {
        std::printf("tmpfs and overlayfs: skipped, this machine refuses a mount namespace of the program's own\n");
        return wrong == 0 ? 0 : 1;
    }
    const std::string tmpfs = scratch.Path() + "/tmpfs";
    std::filesystem::create_directories(tmpfs);
    if (::mount("tmpfs", tmpfs.c_str(), "tmpfs", 0, "size=64m") == 0) {
        pass(tmpfs, "tmpfs", Runner::Root);
        ::umount2(tmpfs.c_str(), MNT_DETACH);
    } else {
        std::printf("tmpfs: skipped, it cannot be mounted here\n");
    }
    const std::string layers = scratch.Path() + "/overlay";
    for (const char* part : {"/lower", "/upper", "/work", "/merged"}) std::filesystem::create_directories(layers + part);
    const std::string options = "lowerdir=" + layers + "/lower,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
    if (::mount("overlay", (layers + "/merged").c_str(), "overlay", 0, options.c_str()) == 0) {
        pass(layers + "/merged", "overlay", Runner::Root);
        ::umount2((layers + "/merged").c_str(), MNT_DETACH);
    } else {
        std::printf("overlay: skipped, it cannot be mounted here\n");
    }
    return wrong == 0 ? 0 : 1;
}
