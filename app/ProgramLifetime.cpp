/*
 * Keeps shared ownership of every window controller and releases each after its window finishes,
 * ending the program once the last is gone.
 */
#include "app/ProgramLifetime.h"

#include "platform/WindowSystem.h"

#include <algorithm>

namespace app {

ProgramLifetime::ProgramLifetime(platform::WindowSystem& windows) : windows_(windows) {}

void ProgramLifetime::Keep(std::shared_ptr<WindowController> window) {
    WindowController* const finishing = window.get();
    kept_->push_back(std::move(window));
    // The callback captures only a raw pointer for comparison, so the controller does not keep
    // itself alive. Removal is deferred until the running handlers return, and the controller is
    // moved out and erased before it is destroyed.
    finishing->WhenFinished([&system = windows_, finishing, kept = std::weak_ptr<Kept>(kept_)] {
        if (kept.expired()) return;
        system.AfterHandlers([&system, finishing, kept] {
            const std::shared_ptr<Kept> windows = kept.lock();
            if (!windows) return;
            const auto at = std::find_if(windows->begin(), windows->end(),
                                         [&](const auto& window) { return window.get() == finishing; });
            if (at == windows->end()) return;
            std::shared_ptr<WindowController> gone = std::move(*at);
            windows->erase(at);
            gone.reset();
            if (windows->empty()) system.EndProgram();
        });
    });
}

} // namespace app
