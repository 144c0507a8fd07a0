#include "platform/qt/QtWindowSystem.h"

#include "platform/qt/QtWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace platform {
namespace {

// A task that runs when the event loop carries out deferred deletions: at the loop's own level,
// never inside a handler that pumps messages, as the toolkit deletes a widget closed from its
// own handler.
class DeferredTask final : public QObject {
public:
    explicit DeferredTask(std::function<void()> task) : task_(std::move(task)) {}

    bool event(QEvent* event) override {
        if (event->type() == QEvent::DeferredDelete && task_) std::exchange(task_, nullptr)();
        return QObject::event(event);
    }

private:
    std::function<void()> task_;
};

} // namespace

std::unique_ptr<Window> QtWindowSystem::CreateWindow(const WindowDesign& design) {
    return std::make_unique<QtWindow>(design);
}

void QtWindowSystem::AfterHandlers(std::function<void()> task) { (new DeferredTask(std::move(task)))->deleteLater(); }

void QtWindowSystem::EndProgram() { QCoreApplication::quit(); }

std::string QtWindowSystem::TimeOfDay() {
    const QLocale system = QLocale::system();
    QString format = system.timeFormat(QLocale::LongFormat);
    // The zone with whatever encloses it: Spanish writes "H:mm:ss (t)".
    format.remove(QRegularExpression(QStringLiteral(R"(\s*\(?t+\)?)")));
    return system.toString(QTime::currentTime(), format.trimmed()).toStdString();
}

std::string QtWindowSystem::FormatCount(std::uint64_t count) {
    return QLocale::system().toString(static_cast<qulonglong>(count)).toStdString();
}

QWidget& WidgetOf(Window& window) { return dynamic_cast<QtWindow&>(window); }

} // namespace platform
