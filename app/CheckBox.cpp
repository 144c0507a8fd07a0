/*
 * Wraps a Qt tristate check box as a three-valued control: it maps Qt check states to CheckValue
 * both ways and re-emits every state change as ValueChanged.
 */
#include "app/CheckBox.h"

namespace app {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    setTristate(true);
    connect(this, &QCheckBox::stateChanged, this, &CheckBox::ValueChanged);
}

CheckValue CheckBox::Value() const {
    switch (checkState()) {
    case Qt::Checked: return CheckValue::Checked;
    case Qt::PartiallyChecked: return CheckValue::Grayed;
    case Qt::Unchecked: break;
    }
    return CheckValue::Unchecked;
}

void CheckBox::SetValue(CheckValue value) {
    switch (value) {
    case CheckValue::Checked: setCheckState(Qt::Checked); break;
    case CheckValue::Grayed: setCheckState(Qt::PartiallyChecked); break;
    case CheckValue::Unchecked: setCheckState(Qt::Unchecked); break;
    }
}

// A click never reaches the partial state: Checked goes to Unchecked, and Unchecked or Grayed goes
// to Checked.
void CheckBox::nextCheckState() {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace app
