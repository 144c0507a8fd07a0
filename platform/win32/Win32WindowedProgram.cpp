#include "platform/win32/Win32Headers.h"

#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/Win32WindowSystem.h"
#include "platform/win32/WindowsDesktop.h"

#include <objbase.h>

namespace platform {

// The system always has its desktop to show windows on.
bool DisplayAvailable() { return true; }

namespace {

// COM for the user-interface thread (the shell's folder browser, WIC) and the common controls.
struct Toolkit {
    Toolkit() : com(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
    ~Toolkit() {
        if (com) ::CoUninitialize();
    }
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;
    bool com;
};

} // namespace

struct WindowedProgram::Parts {
    explicit Parts(const ProgramIdentity& identity) : ui(identity.name) {}

    Toolkit toolkit;
    Win32WindowSystem windows;
    Win32UserInterface ui;
    WindowsDesktop desktop;
};

// The program reads no command line; the system's own one is not asked for.
WindowedProgram::WindowedProgram(int&, char**, const ProgramIdentity& identity)
    : parts_(std::make_unique<Parts>(identity)) {}

WindowedProgram::~WindowedProgram() = default;

WindowSystem& WindowedProgram::Windows() { return parts_->windows; }
UserInterface& WindowedProgram::Ui() { return parts_->ui; }
Desktop& WindowedProgram::FileDesktop() { return parts_->desktop; }

int WindowedProgram::Run() { return parts_->windows.Run(); }

} // namespace platform
