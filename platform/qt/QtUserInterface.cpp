/*
 * Shows messages and folder choosers through Qt dialogs and sets the busy pointer on one widget or
 * the whole application; window handles are resolved to widgets by their native id, and a zero or
 * unknown handle means no widget.
 */
#include "platform/qt/QtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

namespace platform {
namespace {

// QWidget::find returns null for an id it does not know, so callers then fall back to a parentless
// dialog or the application-wide pointer.
QWidget* WidgetOf(WindowHandle handle) { return handle == 0 ? nullptr : QWidget::find(static_cast<WId>(handle)); }

} // namespace

void QtUserInterface::ShowMessage(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) {
    const QString caption = title ? QString::fromStdString(*title) : QApplication::applicationName();
    // Any icon other than Error shows as a warning.
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning, caption,
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    // Modal: returns only after the user dismisses the box.
    box.exec();
}

std::string QtUserInterface::ChooseFolder(WindowHandle owner, const std::string& title,
                                          const std::string& startFolder) {
    // Without a folder to start from, the chooser starts in the user's own, where projects usually live.
    const QString start = QFile::decodeName(QByteArray::fromStdString(startFolder));
    const QString folder = QFileDialog::getExistingDirectory(
        WidgetOf(owner), QString::fromStdString(title),
        !start.isEmpty() && QDir(start).exists() ? start : QDir::homePath(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty string.
    return QFile::encodeName(folder).toStdString();
}

void QtUserInterface::SetMousePointer(WindowHandle window, MousePointer pointer) {
    if (QWidget* widget = WidgetOf(window)) {
        if (pointer == MousePointer::Hourglass)
            widget->setCursor(Qt::WaitCursor);
        else
            widget->unsetCursor();
        return;
    }
    // The whole application: one busy pointer at most, so that a default always restores it.
    if (pointer == MousePointer::Hourglass) {
        // Override cursors stack, so one is pushed only when none is set; restoring pops every
        // level, including any pushed elsewhere.
        if (QApplication::overrideCursor() == nullptr) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    }
}

void QtUserInterface::PumpMessages() { QCoreApplication::processEvents(); }

} // namespace platform
