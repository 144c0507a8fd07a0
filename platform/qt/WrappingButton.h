#pragma once

#include <QPushButton>

namespace platform {

// A push button whose caption wraps onto further lines where it does not fit on one, as the
// window's design expects of its tall buttons with long captions.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
