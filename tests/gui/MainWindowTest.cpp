// The main window through its real Qt widgets: what only the toolkit does. Its behaviour is
// tested on the recording fake (MainWindowControllerTest).

#include "app/frmMain.h"
#include "gui/QtServices.h"
#include "platform/linux/MountLook.h"
#include "support/Isolation.h"
#include "support/StoppedMount.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

namespace {

using testing_support::TempFolder;

TEST(MainWindowWidgets, ClickingTheRealControlsSearchesAndListsTheFiles) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    testing_support::QtServices qt;
    const std::shared_ptr<frmMain> main = frmMain::Create(qt.services);
    QWidget& window = platform::WidgetOf(main->Form());
    window.findChild<QCheckBox*>("CheckRutaResult")->click();
    qt.ui.chosenFolder = project.Path();
    window.findChild<QPushButton*>("cmdBrowserFolder")->click();

    auto* list = window.findChild<QListWidget*>("lstResult");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString() + " " + list->item(1)->text().toStdString(), "a.wav b.wav");
    EXPECT_EQ(window.findChild<QGroupBox*>("Frame1(1)")->title().toStdString(), "2 archivos encontrados");
    EXPECT_FALSE(window.findChild<QCheckBox*>("CheckRutaResult")->isEnabled());
    EXPECT_EQ(qt.ui.chooserCalls.back().first, static_cast<platform::WindowHandle>(window.winId()));
}

// The window as the program makes it, kept until it is closed and then destroyed from the event
// loop, so that a use after its destruction is a fault that the sanitizer build reports.
TEST(MainWindowWidgets, CloseBoxDuringASearchStopsItAndDestroysTheWindowAfterIt) {
    TempFolder project;
    constexpr int kFolders = 20;
    for (int i = 0; i < kFolders; ++i) project.File("Take" + std::to_string(i) + "/a.wav");
    testing_support::QtServices qt;
    std::weak_ptr<frmMain> window;
    QPointer<QWidget> widget;
    {
        const std::shared_ptr<frmMain> main = frmMain::Create(qt.services);
        qt.lifetime.Keep(main);
        main->Show();
        window = main;
        widget = &platform::WidgetOf(main->Form());
    }

    int pumpsAtClose = -1;
    bool shownAfterClose = true;
    bool destroyedDuringTheSearch = false;
    qt.ui.onPump = [&] {
        if (widget.isNull()) {
            destroyedDuringTheSearch = true;
            return;
        }
        if (pumpsAtClose < 0 && window.lock()->Engine() && window.lock()->Engine()->FilesCount() >= 1) {
            pumpsAtClose = qt.ui.pumps;
            widget->close(); // as the close box does
            shownAfterClose = widget->isVisible();
        }
        // The program's pump runs inside its event loop, which also carries out what handlers
        // left to it; here no loop runs, so the pump asks for that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    qt.ui.chosenFolder = project.Path();
    widget->findChild<QPushButton*>("cmdBrowserFolder")->click();

    ASSERT_GE(pumpsAtClose, 0);
    EXPECT_FALSE(shownAfterClose);
    EXPECT_FALSE(destroyedDuringTheSearch);
    EXPECT_LT(qt.ui.pumps, kFolders); // the search stopped at the folder after the close
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(qt.lifetime.WindowsLeft(), 0u);
}

TEST(Application, StandardDialogsSpeakSpanish) {
    QMessageBox box;
    const QString ok = box.addButton(QMessageBox::Ok)->text();
    EXPECT_EQ(ok.toStdString().find("Aceptar") != std::string::npos, true) << ok.toStdString();
    EXPECT_EQ(QApplication::applicationName().toStdString(), "Barrelo");
    EXPECT_EQ(QApplication::applicationVersion().toStdString(), "1.00");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST(Application, WindowCaptionsCarryNoAppendedName) {
    // A display name set on its own is appended to every caption by the X11 window system; left
    // unset, it follows the application's name.
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe");
    QApplication::setApplicationName(name);
}

// A file system in user space whose program is stopped, as a network share that went to sleep,
// inside the project: the real window opens, and the project is searched, without waiting on it.
TEST(MainWindowWidgets, OpensAndSearchesBesideAStoppedMount) {
    // A window that waits on the mount for ever is ended by the alarm instead, and the mount's
    // program with it.
    ::alarm(120);
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "no mount namespace of its own";
    TempFolder project, library;
    project.File("a.wav");
    project.File("Sub/b.wav");
    library.File("lib.wav");
    std::string why;
    const auto stopped = testing_support::StoppedMount::Make(library.Path(), project / "Library", why);
    if (!stopped) GTEST_SKIP() << why;

    auto start = std::chrono::steady_clock::now();
    testing_support::QtServices qt;
    const std::shared_ptr<frmMain> main = frmMain::Create(qt.services);
    main->Show();
    QApplication::processEvents();
    QWidget& window = platform::WidgetOf(main->Form());
    EXPECT_TRUE(window.isVisible());
    EXPECT_LT(std::chrono::steady_clock::now() - start, platform::kMountAnswerTime / 2); // no mount was looked at

    qt.ui.chosenFolder = project.Path();
    start = std::chrono::steady_clock::now();
    window.findChild<QPushButton*>("cmdBrowserFolder")->click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, platform::kMountAnswerTime / 2);
    auto* list = window.findChild<QListWidget*>("lstResult");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(window.findChild<QGroupBox*>("Frame1(1)")->title().toStdString(), "2 archivos encontrados");
    EXPECT_TRUE(qt.ui.messages.empty());
    ::alarm(0);
}

} // namespace
