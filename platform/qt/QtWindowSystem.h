#pragma once

#include "platform/WindowSystem.h"

class QApplication;
class QWidget;

namespace platform {

// The windows as Qt widgets.
class QtWindowSystem final : public WindowSystem {
public:
    std::unique_ptr<Window> CreateWindow(const WindowDesign& design) override;
    void AfterHandlers(std::function<void()> task) override;
    void EndProgram() override;
    std::string TimeOfDay() override;
    std::string FormatCount(std::uint64_t count) override;
};

// The widget of a window that QtWindowSystem built.
QWidget& WidgetOf(Window& window);

// The application's name and version, its icon, and the toolkit's own Spanish texts for its
// standard dialogs whatever the machine's locale.
void ConfigureApplication(QApplication& application, const ProgramIdentity& identity);

} // namespace platform
