#pragma once

#include "platform/UserInterface.h"

#include <string>

namespace platform {

// The user interface as the system's standard dialogs show it. Each is owned by a window of the
// program and holds all of them until it is answered.
class Win32UserInterface final : public UserInterface {
public:
    explicit Win32UserInterface(std::string applicationTitle) : applicationTitle_(std::move(applicationTitle)) {}

    void ShowMessage(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) override;
    // The shell's folder browser (SHBrowseForFolderW) with the title above its tree, as the
    // original program shows it. A full path typed into its edit box before OK is the choice,
    // which also lets another program drive it (WM_SETTEXT to the box, BM_CLICK on OK).
    std::string ChooseFolder(WindowHandle owner, const std::string& title, const std::string& startFolder) override;
    void SetMousePointer(WindowHandle window, MousePointer pointer) override;
    void PumpMessages() override;

private:
    std::string applicationTitle_;
};

} // namespace platform
