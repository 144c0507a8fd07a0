#include "app/ControlTable.h"

#include "app/SpacedTextLabel.h"
#include "app/Twips.h"
#include "app/WrappingButton.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QPalette>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace app {
namespace {

QWidget* CreateControl(const ControlRow& row, QWidget* container) {
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case ControlKind::CheckBox: {
        auto* box = new CheckBox(container);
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
        image->setPixmap(QPixmap(QString::fromUtf8(row.picture)));
        return image;
    }
    }
    return nullptr;
}

} // namespace

ControlMap CreateControls(QWidget& window, std::span<const ControlRow> rows) {
    ControlMap controls;
    for (const ControlRow& row : rows) {
        QWidget* container = *row.container == '\0' ? &window : controls.at(row.container);
        QWidget* control = CreateControl(row, container);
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
        control->setGeometry(TwipsRect(row.left, row.top, row.width, row.height));
        if (row.kind == ControlKind::AutoSizeLabel) control->adjustSize();
        control->setVisible(row.visible);
        controls.emplace(row.name, control);
    }

    // The last widget raised lies on top, so raising from the last row up puts the first on top.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) controls.at(row->name)->raise();

    std::vector<const ControlRow*> tabOrder;
    for (const ControlRow& row : rows)
        if (row.tab >= 0) tabOrder.push_back(&row);
    std::sort(tabOrder.begin(), tabOrder.end(), [](auto* a, auto* b) { return a->tab < b->tab; });
    QWidget* previous = nullptr;
    QWidget* first = nullptr;
    for (const ControlRow* row : tabOrder) {
        QWidget* control = controls.at(row->name);
        if (control->focusPolicy() == Qt::NoFocus) continue; // frames, panels and labels take no focus
        if (previous != nullptr) QWidget::setTabOrder(previous, control);
        previous = control;
        if (first == nullptr && row->visible && row->enabled) first = control;
    }
    // The toolkit would start the window at the first control it created, which is the top of
    // the stacking order, not of the tab order. Given now, the focus moves there when the window
    // is first activated.
    if (first != nullptr) first->setFocus();
    return controls;
}

} // namespace app
