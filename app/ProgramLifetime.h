#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
class WindowSystem;
} // namespace platform

namespace app {

// The controller of one of the program's windows, as the program keeps it.
class WindowController {
public:
    virtual ~WindowController() = default;

    // `finished` runs once the window is closed and none of its handlers is running any more.
    void WhenFinished(std::function<void()> finished) { finished_ = std::move(finished); }

protected:
    void Finished() {
        if (auto finished = std::exchange(finished_, nullptr)) finished();
    }

private:
    std::function<void()> finished_;
};

// Keeps the program's windows, destroys each once it is finished, and ends the program when none
// is left. The toolkit's own rule would count only ordinary windows, and the main window is a
// tool window; so the program keeps the count itself.
class ProgramLifetime {
public:
    explicit ProgramLifetime(platform::WindowSystem& windows);
    ProgramLifetime(const ProgramLifetime&) = delete;
    ProgramLifetime& operator=(const ProgramLifetime&) = delete;

    // Counts `window` until it is finished; it is destroyed after the handlers running then.
    void Keep(std::shared_ptr<WindowController> window);
    std::size_t WindowsLeft() const { return kept_->size(); }

private:
    using Kept = std::vector<std::shared_ptr<WindowController>>;

    platform::WindowSystem& windows_;
    // Shared with the tasks left to the event loop, which do nothing once the lifetime is gone.
    std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

} // namespace app
