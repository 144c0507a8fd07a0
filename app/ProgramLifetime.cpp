#include "app/ProgramLifetime.h"

#include <QCoreApplication>
#include <QWidget>

namespace app {

ProgramLifetime::ProgramLifetime(std::function<void()> endProgram) : endProgram_(std::move(endProgram)) {}

void ProgramLifetime::Watch(QWidget& window) {
    ++windowsLeft_;
    connect(&window, &QObject::destroyed, this, [this] {
        if (--windowsLeft_ == 0) endProgram_();
    });
}

ProgramLifetime& ProgramLifetime::Instance() {
    static ProgramLifetime lifetime([] { QCoreApplication::quit(); });
    return lifetime;
}

} // namespace app
