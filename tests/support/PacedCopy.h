#pragma once

// The real backup copy, paced by the dialog's message loop, so that a test can see each figure
// that it reports and act while it runs.

#include "app/CopyBack.h"
#include "platform/FolderCopy.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace testing_support {

class PacedCopy {
public:
    // Called by the test's user interface for every pumped message, on the windows' thread.
    void Pumped() {
        const std::lock_guard lock(state_->mutex);
        ++state_->pumps;
        state_->pumped.notify_all();
    }

    // The copier: after each report for which `pause` is true (every one by default), the copy
    // waits until the loop has pumped twice, so that the dialog has taken the report and painted
    // it.
    CopyBack::FolderCopier Copier(std::function<bool(const platform::CopyProgress&)> pause = {}) const {
        return [state = state_, pause](const std::string& source, const std::string& destination,
                                       const platform::CopyProgressReport& report, std::stop_token stop) {
            return platform::CopyFolder(
                source, destination,
                [&](const platform::CopyProgress& now) {
                    report(now);
                    if (pause && !pause(now)) return;
                    std::unique_lock lock(state->mutex);
                    const long reached = state->pumps + 2;
                    state->pumped.wait(lock, [&] { return state->pumps >= reached; });
                },
                std::move(stop));
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable pumped;
        long pumps = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace testing_support
