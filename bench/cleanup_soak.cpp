// Randomized trials against the cleanup: in each, child processes hold a random part of a small
// project in every way a program can (reading, writing, mapped after closing, opened for no
// access, saving over it by renaming), some files are read-only, a folder may be swapped for a
// link to a sample library and a library may be mounted inside the project. It prints the files
// wrongly deleted (held, read-only, or outside the project) and wrongly kept (free, yet still
// there). It runs on the scratch folder's file system, then on tmpfs and on overlayfs mounted in
// a mount namespace of its own where the machine allows, and once more without privileges. In
// that namespace it also runs on the disks that recorders and Windows machines leave audio on,
// as FUSE programs mount them from small images (NTFS with ntfs-3g, exFAT with exfat-fuse), and
// on a bindfs view of a folder, where nothing at all may be deleted.
//
//     cleanup_soak [trials per file system, 1000 by default]

#include "bench/BenchSupport.h"
#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "support/FileHolder.h"
#include "support/Isolation.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    long keptUnjudged = 0;                        // another user's free files, which an unprivileged run cannot judge
    std::map<platform::FolderLimit, long> limits; // trials by the limit their cleanup had
};

constexpr uid_t kNobody = 65534;

void WriteFile(const std::string& path) { std::ofstream(path) << "take"; }

bool Exists(const std::string& path) { return platform::PathExists(path); }

// Who runs the cleanup in a trial.
enum class Runner { Root, Unprivileged };

// What the cleanup should leave: the project's free files go, or nothing goes at all (a folder
// whose files another mount shows too).
enum class Expect { FreeFilesGo, NothingGoes };

// What a file system cannot hold of a trial, with the reason; empty where it can. A trial there
// leaves it out rather than count the file system's lack as the cleanup's fault.
struct Lacks {
    std::string readOnly; // a file whose write bits are off
    std::string links;    // a symbolic link, for the folder swapped for a link to the library
};

Lacks LacksOf(const std::string& root) {
    Lacks lacks;
    const std::string probe = root + "/prueba-de-permisos";
    WriteFile(probe);
    struct stat info {};
    if (::chmod(probe.c_str(), 0444) != 0)
        lacks.readOnly = std::string("chmod: ") + std::strerror(errno);
    else if (::stat(probe.c_str(), &info) == 0 && (info.st_mode & 0222) != 0)
        lacks.readOnly = "chmod leaves every file writable";
    std::remove(probe.c_str());
    const std::string link = root + "/prueba-de-enlace";
    if (::symlink(root.c_str(), link.c_str()) != 0) lacks.links = std::string("symlink: ") + std::strerror(errno);
    std::remove(link.c_str());
    return lacks;
}

// How a round's trials go: who cleans up, whether a library may be mounted inside the project,
// what the cleanup should leave, and what the file system lacks.
struct Round {
    Runner runner = Runner::Root;
    bool mountsAllowed = false;
    Expect expect = Expect::FreeFilesGo;
    Lacks lacks;
};

// One trial in `root`: builds a project, hands out fates, cleans up, and counts.
void RunTrial(const std::string& root, long number, std::mt19937& random, const Round& round, Tally& tally) {
    const Runner runner = round.runner;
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
        if (fate == Fate::ReadOnly && !round.lacks.readOnly.empty()) fate = Fate::Free;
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
            if (fate == Fate::OtherUsers)
                ::chmod(path.c_str(), 0666); // root's, open to everybody
            else
                ::chown(path.c_str(), kNobody, kNobody);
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
    const std::optional<uid_t> holdingUser =
        runner == Runner::Unprivileged ? std::optional<uid_t>(kNobody) : std::nullopt;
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
    if (random() % 3 == 0 && round.lacks.links.empty()) {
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
    if (round.mountsAllowed && random() % 3 == 0) {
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
        return folder.Limit();
    };
    if (runner == Runner::Root) {
        ++tally.limits[cleanUp()];
    } else {
        // The child's exit code carries the limit back; a child that could not drop its
        // privileges, or died, tells none.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(100);
            ::_exit(static_cast<int>(cleanUp()));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) <= static_cast<int>(platform::FolderLimit::AnotherView))
            ++tally.limits[static_cast<platform::FolderLimit>(WEXITSTATUS(status))];
    }
    holders.clear();
    saver.reset();

    const bool swapped = !outside.empty() && Exists(project + "/Sub.antes");
    for (const auto& [path, fate] : fates) {
        ++tally.files;
        // Behind the link the project's own files were out of the cleanup's reach: all stay.
        if (swapped && path.find("/Sub/") != std::string::npos) {
            if (!Exists(project + "/Sub.antes" + path.substr(path.rfind('/')))) ++tally.wronglyDeleted;
            continue;
        }
        if (round.expect == Expect::NothingGoes) {
            if (!Exists(path)) ++tally.wronglyDeleted;
        } else if (fate == Fate::Free) {
            if (Exists(path)) ++tally.wronglyKept;
        } else if (fate == Fate::OtherUsers) {
            if (Exists(path))
                ++tally.keptUnjudged;
            else
                ++tally.wronglyDeleted;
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
            if (::write(fd, "x", 1) == 1 && ::fstat(fd, &info) == 0 && info.st_nlink == 0 &&
                ::write(losses[1], "L", 1) != 1)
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

const char* NameOf(platform::FolderLimit limit) {
    switch (limit) {
    case platform::FolderLimit::None: return "None";
    case platform::FolderLimit::Replaced: return "Replaced";
    case platform::FolderLimit::SystemFolder: return "SystemFolder";
    case platform::FolderLimit::NetworkShare: return "NetworkShare";
    case platform::FolderLimit::AnotherView: return "AnotherView";
    }
    return "?";
}

void Report(const char* where, const Tally& tally, const Round& round) {
    std::printf("%-22s %5ld trials, %6ld files: %ld wrongly deleted, %ld wrongly kept", where, tally.trials,
                tally.files, tally.wronglyDeleted, tally.wronglyKept);
    if (tally.keptUnjudged > 0)
        std::printf(" (%ld free files of another user kept: no lease, no view of their processes)", tally.keptUnjudged);
    // The limit matters where the cleanup had one, or where it was to have one.
    const bool limited = round.expect == Expect::NothingGoes || tally.limits.size() != 1 ||
                         tally.limits.begin()->first != platform::FolderLimit::None;
    if (limited) {
        std::printf("; folder limit");
        const char* separator = " ";
        for (const auto& [limit, count] : tally.limits) {
            std::printf("%s%s in %ld", separator, NameOf(limit), count);
            separator = ", ";
        }
        std::printf(" of %ld trials", tally.trials);
    }
    if (round.expect == Expect::NothingGoes) std::printf(", where every file must stay");
    std::printf("\n");
    for (const auto& [fate, why] : {std::pair{"read-only files", round.lacks.readOnly},
                                    std::pair{"a folder swapped for a link", round.lacks.links}})
        if (!why.empty()) std::printf("%-22s   left out: %s (%s)\n", "", fate, why.c_str());
    std::fflush(stdout);
}

Tally Soak(const std::string& root, long trials, const Round& round, unsigned seed) {
    std::mt19937 random(seed);
    Tally tally;
    for (long number = 0; number < trials; ++number) RunTrial(root, number, random, round, tally);
    return tally;
}

// Runs `command` with its standard error silenced (mkntfs warns about an image being no disk);
// its exit code, -1 where it could not be started.
int RunQuietly(const std::vector<std::string>& command) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nothing >= 0) ::dup2(nothing, STDERR_FILENO);
    const int code = testing_support::RunProgram(command);
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    if (nothing >= 0) ::close(nothing);
    return code;
}

// A disk that a FUSE program mounts from an image, as the tests of those file systems mount it.
struct FuseDisk {
    const char* name;
    const char* package;             // where the programs come from
    std::vector<std::string> format; // "IMAGE" stands for the image
    std::vector<std::string> mount;  // "IMAGE" and "TARGET" as ScopedMount::Fuse has them
    bool blockDevice;
};

std::string FileSystemOf(const std::string& path) {
    std::vector<std::string> lines;
    bench::RunProgram({"stat", "-f", "-c", "%T", path}, &lines);
    return lines.empty() ? "?" : lines.front();
}

} // namespace

int main(int argc, char** argv) {
    const long trials = argc > 1 ? std::atol(argv[1]) : 1000;
    if (::geteuid() != 0) {
        std::fprintf(stderr,
                     "cleanup_soak runs as root: it mounts file systems and drops its privileges for one pass\n");
        return 2;
    }
    bench::ScratchFolder scratch;
    ::chmod(scratch.Path().c_str(), 0755);
    const bool mountsAllowed = testing_support::UsePrivateMounts();
    long wrong = 0;
    auto pass = [&](const std::string& root, const std::string& name, Runner runner,
                    Expect expect = Expect::FreeFilesGo) {
        const Round round{runner, mountsAllowed, expect, LacksOf(root)};
        const Tally tally = Soak(root, trials, round, 20261213u + static_cast<unsigned>(wrong));
        Report(name.c_str(), tally, round);
        wrong += tally.wronglyDeleted + tally.wronglyKept;
    };

    pass(scratch.Path(), FileSystemOf(scratch.Path()), Runner::Root);
    pass(scratch.Path(), FileSystemOf(scratch.Path()) + ", unprivileged", Runner::Unprivileged);
    // Not counted as wrong: no deletion on Linux can refuse an open that has already found the
    // file by its name; the last look before the removal narrows that window, and this tells how far.
    const auto [deleted, lost] = RaceAnOpeningProgram(scratch.Path(), trials);
    std::printf(
        "%-22s %5ld deletions while a program opened the take thousands of times a second: "
        "%ld of its opens met the removed take\n",
        "opening meanwhile", deleted, lost);
    if (!mountsAllowed) {
        std::printf(
            "tmpfs, overlayfs, NTFS, exFAT and bindfs: skipped, this machine refuses a mount namespace of the "
            "program's own\n");
        return wrong == 0 ? 0 : 1;
    }
    std::string why;
    if (const auto tmpfs =
            testing_support::ScopedMount::Make("tmpfs", "tmpfs", scratch.Path() + "/tmpfs", "size=64m", why))
        pass(scratch.Path() + "/tmpfs", "tmpfs", Runner::Root);
    else
        std::printf("tmpfs: skipped, %s\n", why.c_str());
    const std::string layers = scratch.Path() + "/overlay";
    for (const char* part : {"/lower", "/upper", "/work"}) std::filesystem::create_directories(layers + part);
    const std::string options =
        "lowerdir=" + layers + "/lower,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
    if (const auto overlay = testing_support::ScopedMount::Make("overlay", "overlay", layers + "/merged", options, why))
        pass(layers + "/merged", "overlay", Runner::Root);
    else
        std::printf("overlay: skipped, %s\n", why.c_str());

    const FuseDisk disks[] = {
        {"ntfs-3g", "ntfs-3g", {"mkfs.ntfs", "-q", "-F", "-f", "IMAGE"}, {"ntfs-3g", "IMAGE", "TARGET"}, false},
        {"exfat-fuse",
         "exfatprogs and exfat-fuse",
         {"mkfs.exfat", "IMAGE"},
         {"mount.exfat-fuse", "IMAGE", "TARGET"},
         true},
    };
    for (const FuseDisk& disk : disks) {
        const std::string image = scratch.Path() + "/" + disk.name + ".img";
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 64 * 1024 * 1024);
        std::vector<std::string> format;
        for (const std::string& word : disk.format) format.push_back(word == "IMAGE" ? image : word);
        const int formatted = RunQuietly(format);
        if (formatted != 0) {
            std::printf("%s: skipped, %s %s (package %s, see scripts/install-deps)\n", disk.name,
                        disk.format.front().c_str(),
                        formatted == -1 || formatted == 127 ? "is not installed"
                                                            : ("failed with " + std::to_string(formatted)).c_str(),
                        disk.package);
        } else if (const auto mounted = testing_support::ScopedMount::Fuse(
                       disk.mount, image, scratch.Path() + "/" + disk.name, disk.blockDevice, why)) {
            pass(scratch.Path() + "/" + disk.name, disk.name, Runner::Root);
        } else {
            std::printf("%s: skipped, %s (package %s, see scripts/install-deps)\n", disk.name, why.c_str(),
                        disk.package);
        }
        std::remove(image.c_str());
    }

    // A view of another folder: whoever holds a file through the folder itself is hidden from
    // the view, so not one file may go.
    const std::string shown = scratch.Path() + "/mostrada";
    std::filesystem::create_directories(shown);
    if (const auto view = testing_support::ScopedMount::Fuse({"bindfs", "IMAGE", "TARGET"}, shown,
                                                             scratch.Path() + "/vista", false, why))
        pass(scratch.Path() + "/vista", "bindfs view", Runner::Root, Expect::NothingGoes);
    else
        std::printf("bindfs view: skipped, %s (package bindfs, see scripts/install-deps)\n", why.c_str());
    return wrong == 0 ? 0 : 1;
}
