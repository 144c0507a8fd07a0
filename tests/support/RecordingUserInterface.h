#pragma once

#include "platform/UserInterface.h"

#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A user interface that records what the logic asks of the user and answers as told.
class RecordingUserInterface final : public platform::UserInterface {
public:
    struct Message {
        std::string text;
        platform::MessageIcon icon;
        std::optional<std::string> title;
    };
    struct PointerChange {
        platform::WindowHandle window;
        platform::MousePointer pointer;
    };

    void ShowMessage(const std::string& text, platform::MessageIcon icon,
                     const std::optional<std::string>& title) override {
        messages.push_back({text, icon, title});
        if (onMessage) onMessage();
    }
    std::string ChooseFolder(platform::WindowHandle owner, const std::string& title,
                             const std::string& startFolder) override {
        chooserCalls.push_back({owner, title});
        chooserStarts.push_back(startFolder);
        if (chooserFails) throw std::runtime_error("the folder chooser failed");
        if (onChoose) onChoose();
        return chosenFolder;
    }
    void SetMousePointer(platform::WindowHandle window, platform::MousePointer pointer) override {
        pointers.push_back({window, pointer});
        if (onPointer) onPointer(pointer);
    }
    void PumpMessages() override {
        ++pumps;
        if (onPump) onPump();
    }

    std::vector<Message> messages;
    std::vector<PointerChange> pointers;
    std::vector<std::pair<platform::WindowHandle, std::string>> chooserCalls;
    std::vector<std::string> chooserStarts; // the folder each chooser was opened at
    int pumps = 0;

    std::string chosenFolder; // what the folder chooser answers; empty means cancelled
    bool chooserFails = false;
    std::function<void()> onPump;                          // runs inside every pumped message
    std::function<void()> onMessage;                       // runs when a message box is shown
    std::function<void()> onChoose;                        // runs while the folder chooser is open
    std::function<void(platform::MousePointer)> onPointer; // runs when a pointer is set
};

} // namespace testing_support
