#include "platform/qt/QtWindow.h"

#include "platform/Twips.h"
#include "platform/qt/SpacedTextLabel.h"
#include "platform/qt/ThreeValueCheckBox.h"
#include "platform/qt/WrappingButton.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

#include <stdexcept>

namespace platform {
namespace {

QString ToText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QRect ToRect(const PixelRect& rect) { return QRect(rect.left, rect.top, rect.width, rect.height); }

// What every control does, over the widget that shows it.
template <typename Interface, typename Widget>
class QtControl : public Interface {
public:
    explicit QtControl(Widget* widget) : widget_(widget) {}
    ~QtControl() override { QObject::disconnect(handler_); }

    bool Shown() const override { return !widget_->isHidden(); }
    void SetShown(bool shown) override { widget_->setVisible(shown); }
    bool Enabled() const override { return !widget_->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
    bool HasFocus() const override { return widget_->hasFocus(); }
    void SetFocus() override { widget_->setFocus(); }
    std::string Tag() const override { return widget_->property("Tag").toString().toStdString(); }

protected:
    // One handler per control; it goes with the control, which may outlive the handler's owner
    // only while that owner is being destroyed.
    template <typename Signal>
    void Connect(Signal signal, std::function<void()> handler) {
        QObject::disconnect(handler_);
        handler_ = QObject::connect(widget_, signal, widget_, [handler = std::move(handler)] {
            if (handler) handler();
        });
    }

    Widget* widget_;

private:
    QMetaObject::Connection handler_;
};

class QtPlainControl final : public QtControl<Control, QWidget> {
public:
    using QtControl::QtControl;
};

class QtTextBox final : public QtControl<TextBox, QLineEdit> {
public:
    using QtControl::QtControl;
    std::string Text() const override { return widget_->text().toStdString(); }
    void SetText(const std::string& text) override { widget_->setText(ToText(text)); }
};

class QtListBox final : public QtControl<ListBox, QListWidget> {
public:
    using QtControl::QtControl;
    void Clear() override { widget_->clear(); }
    void Add(std::span<const std::string> entries) override {
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(entries.size()));
        for (const std::string& entry : entries) texts.append(ToText(entry));
        widget_->addItems(texts);
    }
};

class QtCheckBox final : public QtControl<CheckBox, ThreeValueCheckBox> {
public:
    using QtControl::QtControl;
    CheckValue Value() const override { return widget_->Value(); }
    void SetValue(CheckValue value) override { widget_->SetValue(value); }
    void OnClick(std::function<void()> handler) override {
        Connect(&ThreeValueCheckBox::ValueChanged, std::move(handler));
    }
};

class QtButton final : public QtControl<Button, QPushButton> {
public:
    using QtControl::QtControl;
    void OnClick(std::function<void()> handler) override { Connect(&QPushButton::clicked, std::move(handler)); }
};

class QtFrame final : public QtControl<Frame, QGroupBox> {
public:
    using QtControl::QtControl;
    std::string Caption() const override { return widget_->title().toStdString(); }
    void SetCaption(const std::string& caption) override { widget_->setTitle(ToText(caption)); }
};

class QtLabel final : public QtControl<Label, QLabel> {
public:
    QtLabel(QLabel* widget, bool sizedToText) : QtControl(widget), sizedToText_(sizedToText) {}
    std::string Text() const override { return widget_->text().toStdString(); }
    void SetText(const std::string& text) override {
        widget_->setText(ToText(text));
        if (sizedToText_) widget_->adjustSize();
    }

private:
    bool sizedToText_;
};

QWidget* CreateWidget(const ControlRow& row, QWidget* container) {
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case ControlKind::CheckBox: {
        auto* box = new ThreeValueCheckBox(container);
        box->setText(text);
        box->SetValue(row.value);
        return box;
    }
    case ControlKind::Button: return new WrappingButton(text, container);
    case ControlKind::Frame: return new QGroupBox(text, container);
    case ControlKind::Panel: return new QWidget(container);
    case ControlKind::ListBox: return new QListWidget(container);
    case ControlKind::TextBox: return new QLineEdit(text, container);
    case ControlKind::Label: return new SpacedTextLabel(text, container);
    case ControlKind::AutoSizeLabel: return new QLabel(text, container);
    case ControlKind::Image: {
        auto* image = new QLabel(container);
        image->setPixmap(QPixmap(PicturePath(row.picture)));
        return image;
    }
    }
    return nullptr;
}

std::unique_ptr<Control> Adapt(const ControlRow& row, QWidget* widget) {
    switch (row.kind) {
    case ControlKind::CheckBox: return std::make_unique<QtCheckBox>(static_cast<ThreeValueCheckBox*>(widget));
    case ControlKind::Button: return std::make_unique<QtButton>(static_cast<QPushButton*>(widget));
    case ControlKind::Frame: return std::make_unique<QtFrame>(static_cast<QGroupBox*>(widget));
    case ControlKind::ListBox: return std::make_unique<QtListBox>(static_cast<QListWidget*>(widget));
    case ControlKind::TextBox: return std::make_unique<QtTextBox>(static_cast<QLineEdit*>(widget));
    case ControlKind::Label: return std::make_unique<QtLabel>(static_cast<QLabel*>(widget), false);
    case ControlKind::AutoSizeLabel: return std::make_unique<QtLabel>(static_cast<QLabel*>(widget), true);
    case ControlKind::Panel:
    case ControlKind::Image: break;
    }
    return std::make_unique<QtPlainControl>(widget);
}

// The windows were designed around a narrow user-interface font at 8 points. The system's font
// family at that size, narrowed where the family allows, lets captions fit their controls.
void UseDesignFont(QWidget& window) {
    QFont font = window.font();
    font.setPointSize(8);
    font.setStretch(QFont::SemiCondensed);
    window.setFont(font);
}

} // namespace

QString PicturePath(const std::string& name) { return ":/pictures/" + ToText(name); }

QtWindow::QtWindow(const WindowDesign& design) : placement_(design.placement) {
    setObjectName(QString::fromUtf8(design.name));
    setWindowTitle(QString::fromUtf8(design.caption));
    const Qt::WindowFlags fixedBorder =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags((design.border == WindowBorder::FixedToolWindow ? Qt::Tool : Qt::Window) | fixedBorder);
    SetClientSize(design.clientWidth, design.clientHeight);
    UseDesignFont(*this);
    if (*design.picture != '\0') picture_ = QPixmap(PicturePath(design.picture));
    CreateControls(design.controls);
}

// The adapters go before the widgets that they adapt.
QtWindow::~QtWindow() { controls_.clear(); }

void QtWindow::CreateControls(std::span<const ControlRow> rows) {
    std::map<std::string, QWidget*, std::less<>> widgets;
    for (const ControlRow& row : rows) {
        QWidget* container = *row.container == '\0' ? this : widgets.at(row.container);
        QWidget* control = CreateWidget(row, container);
        control->setObjectName(QString::fromUtf8(row.name));
        control->setToolTip(QString::fromUtf8(row.tooltip));
        control->setProperty("Tag", QString::fromUtf8(row.tag));
        control->setProperty("TabIndex", row.tab);
        control->setEnabled(row.enabled);
        // Controls are opaque in the system's colours: the window's picture shows only between them.
        control->setAutoFillBackground(true);
        if (*row.background != '\0') {
            QPalette palette = control->palette();
            palette.setColor(QPalette::Window, QColor(QString::fromUtf8(row.background)));
            control->setPalette(palette);
        }
        control->setGeometry(ToRect(TwipsRect(row.left, row.top, row.width, row.height)));
        if (row.kind == ControlKind::AutoSizeLabel) control->adjustSize();
        control->setVisible(row.visible);
        widgets.emplace(row.name, control);
        controls_.emplace(row.name, Adapt(row, control));
    }

    // The last widget raised lies on top, so raising from the last row up puts the first on top.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) widgets.at(row->name)->raise();

    QWidget* previous = nullptr;
    for (const ControlRow* row : TabOrder(rows)) {
        QWidget* control = widgets.at(row->name);
        if (previous != nullptr) QWidget::setTabOrder(previous, control);
        previous = control;
    }
    // Given now, the focus moves there when the window is first activated.
    if (const ControlRow* first = FirstFocus(rows)) widgets.at(first->name)->setFocus();
}

Control& QtWindow::ControlNamed(std::string_view name) {
    const auto control = controls_.find(name);
    if (control == controls_.end()) throw std::out_of_range("no control " + std::string(name));
    return *control->second;
}

WindowHandle QtWindow::Handle() { return static_cast<WindowHandle>(winId()); }

void QtWindow::Show() {
    if (!placed_ && placement_ == WindowPlacement::CentredOnScreen) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    placed_ = true;
    show();
    BringToFront();
}

bool QtWindow::Shown() const { return isVisible(); }

void QtWindow::BringToFront() {
    raise();
    activateWindow();
}

void QtWindow::Close() { close(); }

void QtWindow::OnClose(std::function<void()> handler) { closeHandler_ = std::move(handler); }

void QtWindow::WhenCloseAsked(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }

void QtWindow::closeEvent(QCloseEvent* event) {
    if (mayClose_ && !mayClose_()) {
        event->ignore();
        return;
    }
    if (closeHandler_) closeHandler_();
    event->accept();
}

void QtWindow::SetMousePointer(MousePointer pointer) {
    if (pointer == MousePointer::Hourglass)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void QtWindow::SetClientSize(int widthTwips, int heightTwips) {
    // The design's outer size is its client area in the frame of the system it was drawn on.
    // Frames differ between window managers, and under X11 the frame is known only some time
    // after the window is shown; so the client area, where the controls sit, keeps its design
    // size, and the window manager draws its own frame around it.
    setFixedSize(Pixels(widthTwips), Pixels(heightTwips));
}

void QtWindow::PaintNow() {
    // A control shown since the last turn of the event loop has only posted its wish to be
    // painted, and no posted event may be handled now: each is asked here instead.
    for (QWidget* control : findChildren<QWidget*>()) control->update();
    repaint();
}

void QtWindow::paintEvent(QPaintEvent*) {
    // The picture is drawn unscaled from the corner; only what no control covers shows.
    if (!picture_.isNull()) QPainter(this).drawPixmap(0, 0, picture_);
}

} // namespace platform
