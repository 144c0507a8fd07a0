#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace app {

// Ends the program when none of its windows is left. The toolkit's own rule counts only
// ordinary windows, and the main window is a tool window, so the program keeps this count
// itself: a watched window counts from Watch until it is destroyed.
class ProgramLifetime : public QObject {
    Q_OBJECT
public:
    explicit ProgramLifetime(std::function<void()> endProgram);

    void Watch(QWidget& window);

    // The one lifetime of the running program, which quits the application's event loop.
    static ProgramLifetime& Instance();

private:
    std::function<void()> endProgram_;
    int windowsLeft_ = 0;
};

} // namespace app
