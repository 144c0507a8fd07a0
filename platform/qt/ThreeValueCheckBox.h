#pragma once

#include "platform/Controls.h"

#include <QCheckBox>

namespace platform {

// A check box that holds one of the three values. A click changes the value by ValueAfterClick;
// `ValueChanged` follows every real change of the value, by a click or by code alike.
class ThreeValueCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit ThreeValueCheckBox(QWidget* parent = nullptr);

    CheckValue Value() const;
    void SetValue(CheckValue value);

signals:
    void ValueChanged();

protected:
    void nextCheckState() override;
};

} // namespace platform
