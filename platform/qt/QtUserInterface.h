#pragma once

#include "platform/UserInterface.h"

namespace platform {

// The user interface as the Qt toolkit draws it.
class QtUserInterface final : public UserInterface {
public:
    void ShowMessage(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) override;
    std::string ChooseFolder(WindowHandle owner, const std::string& title, const std::string& startFolder) override;
    void SetMousePointer(WindowHandle window, MousePointer pointer) override;
    void PumpMessages() override;
};

} // namespace platform
