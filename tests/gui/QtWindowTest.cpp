// The Qt toolkit's side of the control interfaces: each control does what the interface says
// through its real widget.

#include "platform/Twips.h"
#include "platform/qt/QtWindowSystem.h"
#include "support/ProbeWindowDesign.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

namespace {

using platform::CheckValue;

using testing_support::kProbeDesign;

// Builds a window from kProbeDesign for each test and reaches each control two ways: through the
// platform interface under test and through its Qt widget, so each check can compare the two.
class QtWindow : public ::testing::Test {
protected:
    template <typename Widget = QWidget>
    Widget* WidgetNamed(const char* name) {
        // A failed lookup is reported but is not fatal; the null pointer is still returned to the
        // caller.
        auto* widget = widget_.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    template <typename Kind>
    Kind& Named(const char* name) {
        return platform::ControlOf<Kind>(*window_, name);
    }

    // Declared first, so the window system exists before the window is made and outlives it.
    platform::QtWindowSystem system_;
    std::unique_ptr<platform::Window> window_ = system_.CreateWindow(kProbeDesign);
    // Bound to the widget of window_, which must therefore be declared above it.
    QWidget& widget_ = platform::WidgetOf(*window_);
};

TEST_F(QtWindow, CheckBoxHoldsThreeValuesAndItsHandlerFollowsEveryRealChange) {
    auto& box = Named<platform::CheckBox>("box");
    auto* widget = WidgetNamed<QCheckBox>("box");
    int clicks = 0;
    box.OnClick([&] { ++clicks; });

    // A value set from code runs the handler too, but only when it changes the state.
    box.SetValue(CheckValue::Grayed);
    EXPECT_EQ(widget->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(clicks, 1);
    box.SetValue(CheckValue::Grayed); // no change, no handler
    EXPECT_EQ(clicks, 1);

    const struct {
        CheckValue after;
        Qt::CheckState shown;
    } clicksInTurn[] = {
        {CheckValue::Checked, Qt::Checked}, {CheckValue::Unchecked, Qt::Unchecked}, {CheckValue::Checked, Qt::Checked}};
    // User clicks go from Grayed to Checked, Unchecked and Checked again, never back to Grayed,
    // and each runs the handler: 1 from SetValue plus 3 clicks makes 4.
    for (const auto& c : clicksInTurn) {
        widget->click(); // as the user's click
        EXPECT_EQ(box.Value(), c.after);
        EXPECT_EQ(widget->checkState(), c.shown);
    }
    EXPECT_EQ(clicks, 4);
    // The probe design's tag for this box.
    EXPECT_EQ(box.Tag(), ";*.x");
}

TEST_F(QtWindow, ButtonClickReachesItsHandlerOnlyWhileEnabled) {
    auto& button = Named<platform::Button>("button");
    int clicks = 0;
    button.OnClick([&] { ++clicks; });
    WidgetNamed<QPushButton>("button")->click();
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(false);
    EXPECT_FALSE(button.Enabled());
    // QAbstractButton::click does nothing on a disabled button, so the count stays at 1.
    WidgetNamed<QPushButton>("button")->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(QtWindow, TextsGoThroughTheirWidgetsAsUtf8) {
    auto& path = Named<platform::TextBox>("path");
    // A non-ASCII path checks the UTF-8 conversion in both directions.
    path.SetText("/home/sonido/Grabación");
    EXPECT_EQ(WidgetNamed<QLineEdit>("path")->text(), QString::fromUtf8("/home/sonido/Grabación"));
    WidgetNamed<QLineEdit>("path")->setText(QString::fromUtf8("/tmp/Año"));
    EXPECT_EQ(path.Text(), "/tmp/Año");

    auto& frame = Named<platform::Frame>("frame");
    frame.SetCaption("3 archivos encontrados");
    EXPECT_EQ(WidgetNamed<QGroupBox>("frame")->title().toStdString(), "3 archivos encontrados");
    EXPECT_EQ(frame.Caption(), "3 archivos encontrados");

    auto& list = Named<platform::ListBox>("list");
    const std::vector<std::string> first = {"a.wav", "ñ.wav"};
    const std::vector<std::string> second = {"b.wav"};
    // Add appends each batch after the items already present: 2 + 1 gives 3, with ñ.wav at index
    // 1.
    list.Add(first);
    list.Add(second);
    auto* items = WidgetNamed<QListWidget>("list");
    ASSERT_EQ(items->count(), 3);
    EXPECT_EQ(items->item(1)->text(), QString::fromUtf8("ñ.wav"));
    EXPECT_EQ(items->item(2)->text().toStdString(), "b.wav");
    list.Clear();
    EXPECT_EQ(items->count(), 0);
}

TEST_F(QtWindow, LabelSizedToItsTextGrowsAndAWrappingOneKeepsItsSize) {
    const std::string text = "Inicio : 10:20:30 y algo más de texto";
    // The same text goes to both labels; the one sized to its text must widen to fit it, and the
    // wrapping one must keep its design rectangle.
    for (const char* name : {"sized", "wrapped"}) Named<platform::Label>(name).SetText(text);
    auto* sized = WidgetNamed<QLabel>("sized");
    EXPECT_EQ(sized->pos(), QPoint(0, 160));
    // horizontalAdvance gives the pixel width of the text in the label's own font.
    EXPECT_GE(sized->width(), sized->fontMetrics().horizontalAdvance(QString::fromStdString(text)));
    // Converted with the twips helper rather than written in pixels.
    const platform::PixelRect designed = platform::TwipsRect(0, 2700, 4425, 1005);
    EXPECT_EQ(WidgetNamed<QLabel>("wrapped")->size(), QSize(designed.width, designed.height));
    EXPECT_EQ(Named<platform::Label>("wrapped").Text(), text);
}

TEST_F(QtWindow, ShownIsTheControlsOwnStateAndFocusGoesToItsWidget) {
    widget_.show();
    auto& path = Named<platform::TextBox>("path");
    // Hiding the frame hides its children on screen but leaves their own shown flag set.
    Named<platform::Frame>("frame").SetShown(false);
    EXPECT_TRUE(path.Shown()); // shown, in a hidden frame
    EXPECT_FALSE(WidgetNamed("path")->isVisible());
    Named<platform::Frame>("frame").SetShown(true);
    EXPECT_TRUE(WidgetNamed("path")->isVisible());

    // Once the window is shown and its activation has been processed, focus goes to the control
    // first in tab order.
    window_->Show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget_.isActiveWindow());
    EXPECT_TRUE(Named<platform::Button>("button").HasFocus()); // tab 0
    path.SetFocus();
    EXPECT_TRUE(path.HasFocus());
    EXPECT_EQ(QApplication::focusWidget(), WidgetNamed("path"));
}

TEST_F(QtWindow, PointerIsTheWindowsOwn) {
    // The pointer is set on the window's widget, not as an application-wide override cursor, so
    // the application has no override cursor.
    window_->SetMousePointer(platform::MousePointer::Hourglass);
    EXPECT_TRUE(widget_.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(widget_.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window_->SetMousePointer(platform::MousePointer::Default);
    EXPECT_EQ(widget_.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(QtWindow, CloseBoxAndCloseBothRunTheCloseHandlerAndHideTheWindow) {
    int closed = 0;
    window_->OnClose([&] { ++closed; });
    window_->Show();
    EXPECT_TRUE(window_->Shown());
    widget_.close(); // the close box
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window_->Shown());
    // Close from code runs the same handler, so after one of each the count is 2.
    window_->Show();
    window_->Close();
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(widget_.isVisible());
}

TEST_F(QtWindow, CentredWindowIsShownInTheMiddleOfTheScreenAtItsClientSize) {
    window_->Show();
    EXPECT_EQ(widget_.size(),
              QSize(platform::Pixels(kProbeDesign.clientWidth), platform::Pixels(kProbeDesign.clientHeight)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is centred on the available area: for a 300 × 200 window, QRect(QPoint(),
    // size).center() is (149, 99), so the top-left corner sits that far above and to the left of
    // the screen's centre.
    EXPECT_EQ(widget_.pos(), screen.center() - QRect(QPoint(), widget_.size()).center())
        << screen.center().x() << "," << screen.center().y();
    EXPECT_EQ(widget_.windowTitle().toStdString(), "Ventana de prueba");
    // A normal top-level window whose flags include the close button.
    EXPECT_EQ(widget_.windowType(), Qt::Window);
    EXPECT_TRUE(widget_.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(QtWindowSystem, TaskLeftForTheEventLoopRunsOnlyThere) {
    platform::QtWindowSystem system;
    int ran = 0;
    // The task does not run on the call; sending the posted DeferredDelete events runs it once,
    // and a second send runs nothing.
    system.AfterHandlers([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ran, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ran, 1);
}

TEST(QtWindowSystem, TimeOfDayAndCountsInTheSystemsFormat) {
    platform::QtWindowSystem system;
    const QLocale locale = QLocale::system();
    const QString time = QString::fromStdString(system.TimeOfDay());
    ASSERT_FALSE(time.isEmpty());
    // Without the zone, the text reads back as a time of day in the system's own format.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes the zone token together with its spacing or brackets, so "HH:mm:ss t" becomes
    // "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral(R"(\s*\(?t+\)?)")));
    const QTime read = locale.toTime(time, format.trimmed());
    ASSERT_TRUE(read.isValid()) << time.toStdString();
    // Allows two seconds between reading the time and checking it.
    EXPECT_LE(std::abs(read.secsTo(QTime::currentTime())), 2);
    // Counts use the system locale's digit grouping, and zero has no separators.
    EXPECT_EQ(system.FormatCount(1234567), locale.toString(1234567).toStdString());
    EXPECT_EQ(system.FormatCount(0), "0");
}

} // namespace
