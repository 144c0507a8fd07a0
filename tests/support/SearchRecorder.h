#pragma once

#include "search/cFindFiles.h"
#include "support/RecordingUserInterface.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Listens to an engine's events and writes them down in order: "InitSearch", the found path,
// "EndSearch". Hooks let a test act from inside a handler.
class SearchRecorder final : public cFindFilesEvents {
public:
    void GetFile(const std::string& sFileName) override {
        events.push_back(sFileName);
        if (onGetFile) onGetFile(sFileName);
    }
    void InitSearch() override {
        events.push_back("InitSearch");
        if (onInitSearch) onInitSearch();
    }
    void EndSearch() override {
        events.push_back("EndSearch");
        if (onEndSearch) onEndSearch();
    }

    std::vector<std::string> events;
    std::function<void(const std::string&)> onGetFile;
    std::function<void()> onInitSearch;
    std::function<void()> onEndSearch;
};

// An engine wired to a recording interface and a recorder, as most search tests need it.
struct SearchBench {
    SearchBench() : engine(cFindFiles::Create(ui)) { engine->Connect(&recorder); }

    // The paths that the last search put into ColFiles, in order.
    std::vector<std::string> Found() const {
        std::vector<std::string> paths;
        for (std::string_view path : *engine->ColFiles()) paths.emplace_back(path);
        return paths;
    }

    RecordingUserInterface ui;
    SearchRecorder recorder;
    std::shared_ptr<cFindFiles> engine;
};

// The patterns of the main window's search with no extra format ticked.
constexpr const char* kProjectPatterns = "*.wav;*.h2;*.hdp;*.cue";

// The files that the main window's search finds in `folder`, in the order found.
inline std::vector<std::string> FindProjectFiles(const std::string& folder) {
    SearchBench bench;
    bench.engine->Find(folder, kProjectPatterns, "", 1);
    return bench.Found();
}

inline std::vector<std::string> Sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace testing_support
