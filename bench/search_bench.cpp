// Times a project search against GNU find over the same synthetic tree, checks that both found
// the same files, and measures the memory that a list of a million found paths holds.

#include "bench/BenchSupport.h"
#include "search/StringList.h"
#include "search/cFindFiles.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

// Names as a project folder holds them: the searched extensions in small and capital letters,
// other audio and text files, and names without a dot.
const std::vector<std::string> kNames = {
    "Take %d.wav", "take%d.WAV", "take%d.h2", "take%d.hdp", "take%d.cue", "Mix %d.Wav", "mix%d.HDP",
    "mix%d.flac", "mix%d.mp3", "notes%d.txt", "README%d", "session%d.hdr", "bounce%d.aif", "take%d.wav.bak",
    "render%d.ogg", "Take %d (2).wav", "preview%d.cue", "peaks%d.pk", "log%d", "marker%d.h2",
};

std::size_t HeapInUse() { return mallinfo2().uordblks; }

} // namespace

int main() {
    bench::ScratchFolder scratch;
    const std::string root = scratch.Path() + "/proyecto";
    const bench::TreeShape shape = bench::BuildProjectTree(root, kNames);

    bench::SilentUserInterface ui;
    auto engine = cFindFiles::Create(ui);
    const std::vector<std::string> findCommand = {
        "find", root, "-type", "f", "(", "-iname", "*.wav", "-o", "-iname", "*.h2", "-o",
        "-iname", "*.hdp", "-o", "-iname", "*.cue", ")"};

    // Warm the cache, and keep both answers for the comparison.
    engine->Find(root, "*.wav;*.h2;*.hdp;*.cue", "", 1);
    std::vector<std::string> findLines;
    bench::RunProgram(findCommand, &findLines);
    const std::set<std::string> byEngine(engine->ColFiles()->begin(), engine->ColFiles()->end());
    const std::set<std::string> byFind(findLines.begin(), findLines.end());

    constexpr int kRounds = 7;
    const double engineSeconds = bench::FastestOf(kRounds, [&] { engine->Find(root, "*.wav;*.h2;*.hdp;*.cue", "", 1); });
    const double findSeconds = bench::FastestOf(kRounds, [&] { bench::RunProgram(findCommand, nullptr); });

    std::printf("tree: %d folders, %d files; found %zu by the engine, %zu by find: %s\n", shape.folders, shape.files,
                byEngine.size(), byFind.size(), byEngine == byFind ? "same files" : "DIFFERENT FILES");
    std::printf("search, fastest of %d: engine %.1f ms, find %.1f ms, ratio %.2f (target at most 1.0)\n", kRounds,
                engineSeconds * 1e3, findSeconds * 1e3, engineSeconds / findSeconds);

    // A million found paths, taken round from the real ones.
    const std::vector<std::string> paths(byEngine.begin(), byEngine.end());
    constexpr std::size_t kPaths = 1'000'000;
    const std::size_t heapBefore = HeapInUse();
    std::size_t pathBytes = 0;
    {
        StringList list;
        for (std::size_t i = 0; i < kPaths; ++i) {
            const std::string& path = paths[i % paths.size()];
            list.Append(path);
            pathBytes += path.size();
        }
        const std::size_t heapHeld = HeapInUse() - heapBefore;
        std::printf("memory at %zu paths of %.1f bytes on average: %.1f bytes per path held (heap %.1f), "
                    "%.2f times the paths' own bytes (target at most 1.5)\n",
                    kPaths, static_cast<double>(pathBytes) / kPaths, static_cast<double>(list.BytesHeld()) / kPaths,
                    static_cast<double>(heapHeld) / kPaths, static_cast<double>(heapHeld) / static_cast<double>(pathBytes));
    }
    return byEngine == byFind ? 0 : 1;
}
