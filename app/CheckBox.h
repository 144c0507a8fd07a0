#pragma once

#include <QCheckBox>

namespace app {

// The three values of a check box.
enum class CheckValue { Unchecked = 0, Checked = 1, Grayed = 2 };

// A check box that holds one of the three values. A click ticks a clear or grayed box and
// clears a ticked one; only code sets the grayed value. `ValueChanged` follows every real
// change of the value, by a click or by code alike.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);

    CheckValue Value() const;
    void SetValue(CheckValue value);

signals:
    void ValueChanged();

protected:
    void nextCheckState() override;
};

} // namespace app
