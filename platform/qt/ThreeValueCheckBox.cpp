/*
 * Qt check box mapped onto the three CheckValue values: Value and SetValue translate to and from
 * Qt's check states. A click goes through nextCheckState in place of Qt's own cycling, so
 * ValueAfterClick alone decides the next value.
 */
#include "platform/qt/ThreeValueCheckBox.h"

namespace platform {

ThreeValueCheckBox::ThreeValueCheckBox(QWidget* parent) : QCheckBox(parent) {
    // Lets the box hold the partially checked state that stands for Grayed.
    setTristate(true);
    connect(this, &QCheckBox::stateChanged, this, &ThreeValueCheckBox::ValueChanged);
}

CheckValue ThreeValueCheckBox::Value() const {
    switch (checkState()) {
    case Qt::Checked: return CheckValue::Checked;
    case Qt::PartiallyChecked: return CheckValue::Grayed;
    case Qt::Unchecked: break;
    }
    return CheckValue::Unchecked;
}

void ThreeValueCheckBox::SetValue(CheckValue value) {
    switch (value) {
    case CheckValue::Checked: setCheckState(Qt::Checked); break;
    case CheckValue::Grayed: setCheckState(Qt::PartiallyChecked); break;
    case CheckValue::Unchecked: setCheckState(Qt::Unchecked); break;
    }
}

void ThreeValueCheckBox::nextCheckState() { SetValue(ValueAfterClick(Value())); }

} // namespace platform
