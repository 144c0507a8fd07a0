#pragma once

#include "search/ReadAheadSetting.h"
#include "support/SearchRecorder.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Everything that a search shows of itself, in order: its events with the message pumps between
// them, then its counters and its list of files.
using SearchTranscript = std::vector<std::string>;

// Records a search by `search`, run on a fresh engine with `readAheadThreads` threads reading folders
// ahead of its walk (0: none; none given: the engine's own number). `setUp` may set options or hooks
// on the bench first.
inline SearchTranscript RecordSearch(std::optional<int> readAheadThreads,
                                     const std::function<void(SearchBench&)>& search,
                                     const std::function<void(SearchBench&)>& setUp = nullptr) {
    SearchBench bench;
    if (readAheadThreads) SetReadAheadThreads(*bench.engine, *readAheadThreads);
    if (setUp) setUp(bench);
    const auto userPump = bench.ui.onPump;
    bench.ui.onPump = [&] {
        bench.recorder.events.push_back("pump");
        if (userPump) userPump();
    };
    search(bench);
    SearchTranscript transcript = bench.recorder.events;
    char totalSize[64];
    std::snprintf(totalSize, sizeof totalSize, "%.0f", bench.engine->TotalSize());
    transcript.push_back("FilesCount " + std::to_string(bench.engine->FilesCount()));
    transcript.push_back("DirCount " + std::to_string(bench.engine->DirCount()));
    transcript.push_back(std::string("TotalSize ") + totalSize);
    for (const std::string& path : bench.Found()) transcript.push_back("ColFiles " + path);
    return transcript;
}

// The engine's own read-ahead; a single reader, which the walk often overtakes; more readers than
// there are folders to go round.
inline const std::optional<int> kReadAheadWays[] = {std::nullopt, 1, 16};

} // namespace testing_support
