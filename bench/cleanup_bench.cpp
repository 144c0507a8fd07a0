// Times the cleanup of a project whose files are partly held open by another process against
// `find -delete` over a copy of the tree holding only the unused files, and the in-use test
// alone, with the lease and with the process-table fallback: 50,000 and 200,000 files on the
// scratch folder's file system, and 200,000 on a tmpfs mounted for the purpose (as root).
//
//     cleanup_bench [disk|tmpfs]...   (all three trees by default)

#include "bench/BenchSupport.h"
#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "search/cFindFiles.h"
#include "support/FileHolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include <sched.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Twenty project files per folder: 50,000 in all.
const std::vector<std::string> kNames = {
    "Take %d.wav", "take%d.h2",     "take%d.hdp",  "take%d.cue",   "Mix %d.wav",   "mix%d.h2",    "mix%d.hdp",
    "mix%d.cue",   "Bounce %d.wav", "bounce%d.h2", "bounce%d.hdp", "bounce%d.cue", "Room %d.wav", "room%d.h2",
    "room%d.hdp",  "room%d.cue",    "Amb %d.wav",  "amb%d.h2",     "amb%d.hdp",    "amb%d.cue",
};
constexpr std::size_t kHeldFiles = 1'000;

std::vector<std::string> Search(const std::string& root) {
    bench::SilentUserInterface ui;
    auto engine = cFindFiles::Create(ui);
    engine->Find(root, "*.wav;*.h2;*.hdp;*.cue", "", 1);
    return {engine->ColFiles()->begin(), engine->ColFiles()->end()};
}

// The in-use test as a cleanup asks it, after the one look at the processes.
double PerFileMicroseconds(const std::string& project, const std::vector<std::string>& paths,
                           platform::InUseMethod method) {
    platform::CleanupFolder folder(project, method);
    const double seconds = bench::FastestOf(3, [&] {
        for (const std::string& path : paths) folder.IsInUse(path);
    });
    return seconds * 1e6 / static_cast<double>(paths.size());
}

// The processor time, user and system, that `who` (RUSAGE_SELF or RUSAGE_CHILDREN) has taken.
double ProcessorSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Round {
    double cleanupSeconds = 0;
    double findSeconds = 0;
    // Their processor time, which other people's work on the machine and the disk's delays move less.
    double cleanupProcessor = 0;
    double findProcessor = 0;
    bool right = false;
    std::size_t remaining = 0;
};

// One round on a fresh tree: the cleanup of the project, and find over a copy of its unused files.
Round RunRound(const std::string& scratch, int number, int sessions, bench::TreeShape& shape, double* leaseMicros,
               double* scanMicros, double* pictureMillis) {
    const std::string project = scratch + "/proyecto" + std::to_string(number);
    const std::string copy = scratch + "/copia" + std::to_string(number);
    // The last round deleted two trees.
    bench::LetDeletionsSettle();
    shape = bench::BuildProjectTree(project, kNames, sessions);
    const std::vector<std::string> found = Search(project);

    // Every fiftieth file is held open by another program.
    std::vector<std::string> held;
    for (std::size_t i = 0; i < found.size() && held.size() < kHeldFiles; i += found.size() / kHeldFiles)
        held.push_back(found[i]);
    const std::set<std::string> heldSet(held.begin(), held.end());
    testing_support::FileHolder holder(held, testing_support::FileHolder::Way::Reading);

    if (leaseMicros != nullptr) {
        // The in-use test alone, on files nobody holds.
        std::vector<std::string> sample;
        for (std::size_t i = 1; i < found.size() && sample.size() < 2'000; i += 7)
            if (heldSet.count(found[i]) == 0) sample.push_back(found[i]);
        *leaseMicros = PerFileMicroseconds(project, sample, platform::InUseMethod::Lease);
        *scanMicros = PerFileMicroseconds(project, sample, platform::InUseMethod::ProcessTable);
        *pictureMillis =
            bench::FastestOf(3, [] { platform::CleanupFolder(".", platform::InUseMethod::ProcessTable); }) * 1e3;
    }

    // The copy holds only the files that the cleanup will delete, as find is to delete them all.
    std::filesystem::copy(project, copy, std::filesystem::copy_options::recursive);
    for (const std::string& path : held) std::filesystem::remove(copy + path.substr(project.size()));

    StringList list;
    for (const std::string& path : found) list.Append(path);
    std::vector<std::string> remaining;
    Round round;
    auto cleanUp = [&] {
        const double before = ProcessorSeconds(RUSAGE_SELF);
        round.cleanupSeconds = bench::FastestOf(1, [&] {
            platform::CleanupFolder folder(project);
            remaining = CleanUpProject(list, {}, folder, [&](const std::string& path) {
                            return folder.IsInUse(path);
                        }).remaining;
        });
        round.cleanupProcessor = ProcessorSeconds(RUSAGE_SELF) - before;
    };
    auto findDelete = [&] {
        // The holder of the files, the only other child, is waited for only at the end of the round.
        const double before = ProcessorSeconds(RUSAGE_CHILDREN);
        round.findSeconds = bench::FastestOf(1, [&] {
            bench::RunProgram({"find", copy, "-type", "f", "-delete"}, nullptr);
        });
        round.findProcessor = ProcessorSeconds(RUSAGE_CHILDREN) - before;
    };
    // Each timing starts with what came before it written out. They take turns at going first, so
    // that neither always meets the disk as the trees' writing, or the other's deletions, left it.
    for (const bool cleanupNow : {number % 2 == 0, number % 2 != 0}) {
        ::sync();
        if (cleanupNow)
            cleanUp();
        else
            findDelete();
    }
    round.right = remaining == held;
    round.remaining = remaining.size();
    std::filesystem::remove_all(project);
    std::filesystem::remove_all(copy);
    return round;
}

struct Tree {
    const char* place;
    int sessions; // of 1,000 files each
    double target;
};

// Three rounds on `scratch`; prints the median.
bool Measure(const std::string& scratch, const Tree& tree) {
    constexpr int kRounds = 3;
    bench::TreeShape shape;
    double leaseMicros = 0, scanMicros = 0, pictureMillis = 0;
    std::vector<double> cleanups, finds, ratios, processorRatios;
    bool right = true;
    std::size_t remaining = 0;
    for (int number = 0; number < kRounds; ++number) {
        const Round round = RunRound(scratch, number, tree.sessions, shape, number == 0 ? &leaseMicros : nullptr,
                                     &scanMicros, &pictureMillis);
        cleanups.push_back(round.cleanupSeconds);
        finds.push_back(round.findSeconds);
        ratios.push_back(round.cleanupSeconds / round.findSeconds);
        processorRatios.push_back(round.cleanupProcessor / round.findProcessor);
        right = right && round.right;
        remaining = round.remaining;
    }
    std::printf("%s, %d files in %d folders, %zu held open by another process; %zu remain after the cleanup: %s\n",
                tree.place, shape.files, shape.folders, kHeldFiles, remaining,
                right ? "exactly the held ones" : "WRONG");
    std::printf(
        "  median of %d rounds: cleanup %.1f ms, find -delete of the unused files %.1f ms, ratio %.2f "
        "(rounds %.2f, %.2f, %.2f; target at most %.1f)\n",
        kRounds, bench::Median(cleanups) * 1e3, bench::Median(finds) * 1e3, bench::Median(ratios), ratios[0], ratios[1],
        ratios[2], tree.target);
    std::printf("  processor time, cleanup against find -delete: median ratio %.2f (rounds %.2f, %.2f, %.2f)\n",
                bench::Median(processorRatios), processorRatios[0], processorRatios[1], processorRatios[2]);
    std::printf(
        "  in-use test per file: lease %.1f us, picture of the holders %.1f us (target about 10), "
        "after one look at every process taking %.1f ms\n",
        leaseMicros, scanMicros, pictureMillis);
    std::fflush(stdout);
    return right;
}

// A tmpfs in a mount table of this process's own, gone with the process.
bool MountTmpfs(const std::string& target, std::string& why) {
    std::filesystem::create_directories(target);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = "no mount table of its own (it needs root)";
        return false;
    }
    if (::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=6g") != 0) {
        why = "mounting a tmpfs was refused";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::set<std::string> places(argv + 1, argv + argc);
    if (places.empty()) places = {"disk", "tmpfs"};
    bench::ScratchFolder scratch;
    bool right = true;
    if (places.count("disk") != 0) {
        right = Measure(scratch.Path(), {"disk", 50, 1.2}) && right;
        right = Measure(scratch.Path(), {"disk", 200, 1.2}) && right;
    }
    if (places.count("tmpfs") != 0) {
        const std::string memory = scratch.Path() + "/tmpfs";
        std::string why;
        if (MountTmpfs(memory, why)) {
            right = Measure(memory, {"tmpfs", 200, 2.0}) && right;
            ::umount2(memory.c_str(), MNT_DETACH);
        } else {
            std::printf("tmpfs: skipped, %s\n", why.c_str());
        }
    }
    return right ? 0 : 1;
}
