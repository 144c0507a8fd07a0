// Times a project search against GNU find, fd and a one-thread floor over the same synthetic
// trees of 50,000 and 500,000 files, warm and then read from the disk, checks that all found the
// same files, and measures the memory that a list of a million found paths holds.
//
// Run as `search_bench [SESSIONS...]`: trees of that many sessions of 50 folders of 20 files each,
// by default 50 and 500. It starts itself again as `search_bench --engine DIR` (one search, as a
// process of its own, with `--no-read-ahead` the walk alone) and `search_bench --floor DIR` for
// the rounds read from the disk, where every contender pays for starting from the disk as well.

#include "bench/BenchSupport.h"
#include "search/ReadAheadSetting.h"
#include "search/StringList.h"
#include "search/cFindFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Names as a project folder holds them: the searched extensions in small and capital letters,
// other audio and text files, and names without a dot.
const std::vector<std::string> kNames = {
    "Take %d.wav",  "take%d.WAV",      "take%d.h2",     "take%d.hdp", "take%d.cue",    "Mix %d.Wav",   "mix%d.HDP",
    "mix%d.flac",   "mix%d.mp3",       "notes%d.txt",   "README%d",   "session%d.hdr", "bounce%d.aif", "take%d.wav.bak",
    "render%d.ogg", "Take %d (2).wav", "preview%d.cue", "peaks%d.pk", "log%d",         "marker%d.h2",
};
constexpr const char* kPatterns = "*.wav;*.h2;*.hdp;*.cue";
constexpr long kTmpfsMagic = 0x01021994;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// An engine as a program holds one; `readAheadThreads` -1 leaves the engine's own number.
struct Engine {
    explicit Engine(int readAheadThreads) : engine(cFindFiles::Create(ui)) {
        if (readAheadThreads >= 0) SetReadAheadThreads(*engine, readAheadThreads);
    }
    void Find(const std::string& root) { engine->Find(root, kPatterns, "", 1); }
    std::set<std::string> Found() const { return {engine->ColFiles()->begin(), engine->ColFiles()->end()}; }

    bench::SilentUserInterface ui;
    std::shared_ptr<cFindFiles> engine;
};

std::set<std::string> EngineFinds(const std::string& root, int readAheadThreads) {
    Engine engine(readAheadThreads);
    engine.Find(root);
    return engine.Found();
}

// The least that one thread can do for the same answer: one pass of getdents over each folder,
// one fstatat for each match, and its full path kept.
bool HasProjectExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    for (const char* extension : {"wav", "h2", "hdp", "cue"})
        if (::strcasecmp(dot + 1, extension) == 0) return true;
    return false;
}

void FloorWalk(const std::string& folder, std::vector<std::string>& paths, std::uint64_t& bytes) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                subfolders.emplace_back(entry->d_name);
        } else if (entry->d_type == DT_REG && HasProjectExtension(entry->d_name)) {
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            bytes += static_cast<std::uint64_t>(info.st_size);
            paths.push_back(folder + "/" + entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : subfolders) FloorWalk(folder + "/" + name, paths, bytes);
}

std::vector<std::string> FloorFinds(const std::string& root) {
    std::vector<std::string> paths;
    std::uint64_t bytes = 0;
    FloorWalk(root, paths, bytes);
    return paths;
}

// The commands that run as processes of their own.
struct Contender {
    std::string name;
    std::vector<std::string> command;
};

std::vector<Contender> Contenders(const std::string& root, bool withFd) {
    std::vector<Contender> contenders = {
        {"engine", {"/proc/self/exe", "--engine", root}},
        {"engine, no read-ahead", {"/proc/self/exe", "--engine", root, "--no-read-ahead"}},
        {"one-thread floor", {"/proc/self/exe", "--floor", root}},
        // Names and sizes: the engine's work.
        {"find",
         {"find", root, "-type", "f", "(", "-iname", "*.wav", "-o", "-iname", "*.h2", "-o", "-iname", "*.hdp", "-o",
          "-iname", "*.cue", ")", "-printf", "%s\t%p\n"}},
    };
    if (withFd)
        contenders.push_back(
            {"fdfind -j2",
             {"fdfind", "-j2", "-u", "-t", "f", "-e", "wav", "-e", "h2", "-e", "hdp", "-e", "cue", ".", root}});
    return contenders;
}

double Seconds(const std::vector<std::string>& command) {
    const auto start = std::chrono::steady_clock::now();
    bench::RunProgram(command, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool FdIsThere() {
    try {
        return bench::RunProgram({"fdfind", "--version"}, nullptr) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

struct Tree {
    explicit Tree(int sessions)
        : root(scratch.Path() + "/proyecto"), shape(bench::BuildProjectTree(root, kNames, sessions)) {}
    bench::ScratchFolder scratch;
    std::string root;
    bench::TreeShape shape;
};

// One tree: the answers compared, then the warm round and the round read from the disk.
bool MeasureTree(const Tree& tree, bool withFd) {
    const std::string& root = tree.root;
    std::printf("\n== tree of %d folders, %d files in %s\n", tree.shape.folders, tree.shape.files, root.c_str());

    const std::set<std::string> byEngine = EngineFinds(root, -1);
    const std::set<std::string> byWalkAlone = EngineFinds(root, 0);
    const std::vector<std::string> floorPaths = FloorFinds(root);
    const std::set<std::string> byFloor(floorPaths.begin(), floorPaths.end());
    std::vector<std::string> findLines, fdLines;
    bench::RunProgram(Contenders(root, false)[3].command, &findLines);
    std::set<std::string> byFind;
    for (const std::string& line : findLines) byFind.insert(line.substr(line.find('\t') + 1));
    bool same = byWalkAlone == byEngine && byFloor == byEngine && byFind == byEngine;
    std::printf("found %zu by the engine; the engine without read-ahead, the floor and find: %s", byEngine.size(),
                same ? "the same files" : "DIFFERENT FILES");
    if (withFd) {
        bench::RunProgram(Contenders(root, true)[4].command, &fdLines);
        const bool fdSame = std::set<std::string>(fdLines.begin(), fdLines.end()) == byEngine;
        std::printf("; fdfind: %s", fdSame ? "the same files" : "DIFFERENT FILES");
        same = same && fdSame;
    }
    std::printf("\n");

    // Warm: everything in the page cache; the engine and the floor in this process.
    const int warmRounds = tree.shape.files > 100000 ? 5 : 7;
    Engine engine(-1), walkAlone(0);
    const double engineWarm = bench::FastestOf(warmRounds, [&] { engine.Find(root); });
    const double walkAloneWarm = bench::FastestOf(warmRounds, [&] { walkAlone.Find(root); });
    const double floorWarm = bench::FastestOf(warmRounds, [&] { FloorFinds(root); });
    std::printf("warm, fastest of %d: engine %.1f ms, engine without read-ahead %.1f ms, one-thread floor %.1f ms",
                warmRounds, engineWarm * 1e3, walkAloneWarm * 1e3, floorWarm * 1e3);
    const auto contenders = Contenders(root, withFd);
    std::vector<double> peersWarm;
    for (std::size_t i = 3; i < contenders.size(); ++i) {
        peersWarm.push_back(bench::FastestOf(warmRounds, [&] { Seconds(contenders[i].command); }));
        std::printf(", %s %.1f ms", contenders[i].name.c_str(), peersWarm.back() * 1e3);
    }
    std::printf("\n  engine / floor %.2f (target at most 1.0)", engineWarm / floorWarm);
    std::printf(", engine / find %.2f", engineWarm / peersWarm[0]);
    if (withFd) std::printf(", engine / fdfind -j2 %.2f", engineWarm / peersWarm[1]);
    std::printf("\n");

    // Cold: the page cache dropped before each run, every contender a process of its own, the
    // rounds taking turns at going first.
    struct statfs fileSystem {};
    if (::statfs(root.c_str(), &fileSystem) == 0 && fileSystem.f_type == kTmpfsMagic) {
        std::printf("cold round skipped: the tree is on tmpfs, which has no disk to read from; set TMPDIR\n");
        return same;
    }
    std::string why;
    if (!bench::DropPageCache(why)) {
        std::printf("cold round skipped: %s\n", why.c_str());
        return same;
    }
    constexpr int kColdRounds = 3;
    std::vector<std::vector<double>> cold(contenders.size());
    for (int round = 0; round < kColdRounds; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(round)) % contenders.size();
            bench::DropPageCache(why);
            cold[i].push_back(Seconds(contenders[i].command));
        }
    }
    std::printf("cold, median of %d, page cache dropped before each run:", kColdRounds);
    std::vector<double> medians;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        medians.push_back(bench::Median(cold[i]));
        std::printf("%s %s %.0f ms", i == 0 ? "" : ",", contenders[i].name.c_str(), medians.back() * 1e3);
    }
    std::printf("\n  engine / find %.2f, engine / floor %.2f", medians[0] / medians[3], medians[0] / medians[2]);
    if (withFd) std::printf(", engine / fdfind -j2 %.2f (target at most 1.0)", medians[0] / medians[4]);
    std::printf("\n");
    return same;
}

void MeasureMemory() {
    // A million found paths, taken round from those of the smaller tree.
    bench::ScratchFolder scratch;
    const std::string root = scratch.Path() + "/proyecto";
    bench::BuildProjectTree(root, kNames);
    const std::set<std::string> found = EngineFinds(root, -1);
    const std::vector<std::string> paths(found.begin(), found.end());
    constexpr std::size_t kPaths = 1'000'000;
    const std::size_t heapBefore = HeapInUse();
    std::size_t pathBytes = 0;
    StringList list;
    for (std::size_t i = 0; i < kPaths; ++i) {
        const std::string& path = paths[i % paths.size()];
        list.Append(path);
        pathBytes += path.size();
    }
    const std::size_t heapHeld = HeapInUse() - heapBefore;
    std::printf(
        "\nmemory at %zu paths of %.1f bytes on average: %.1f bytes per path held (heap %.1f), "
        "%.2f times the paths' own bytes (target at most 1.2)\n",
        kPaths, static_cast<double>(pathBytes) / kPaths, static_cast<double>(list.BytesHeld()) / kPaths,
        static_cast<double>(heapHeld) / kPaths, static_cast<double>(heapHeld) / static_cast<double>(pathBytes));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 2 && arguments[0] == "--engine") {
        const bool walkAlone = arguments.size() == 3 && arguments[2] == "--no-read-ahead";
        return EngineFinds(arguments[1], walkAlone ? 0 : -1).empty() ? 1 : 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--floor") return FloorFinds(arguments[1]).empty() ? 1 : 0;

    const bool withFd = FdIsThere();
    if (!withFd) std::printf("fdfind is not installed (Debian's package fd-find): the comparison with fd is skipped\n");
    std::vector<int> treeSessions;
    for (const std::string& argument : arguments) treeSessions.push_back(std::stoi(argument));
    if (treeSessions.empty()) treeSessions = {50, 500};
    // Every tree is made before any is timed, so that no writing or removing of a tree goes on
    // at the disk while another is read.
    std::vector<std::unique_ptr<Tree>> trees;
    for (const int sessions : treeSessions) trees.push_back(std::make_unique<Tree>(sessions));
    // The trees' writing to the disk would otherwise go on through the warm rounds, taking the
    // processors that the readers need.
    ::sync();
    bool same = true;
    for (const auto& tree : trees) same = MeasureTree(*tree, withFd) && same;
    MeasureMemory();
    return same ? 0 : 1;
}
