#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

namespace app {

// Window geometry is designed in twips, 1/1440 inch: 15 twips make one logical pixel. The
// toolkit scales logical pixels for high-density screens by itself.
constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

// The windows were designed around a narrow user-interface font at 8 points. The system's font
// family at that size, narrowed where the family allows, lets captions fit their controls.
inline void UseDesignFont(QWidget& window) {
    QFont font = window.font();
    font.setPointSize(8);
    font.setStretch(QFont::SemiCondensed);
    window.setFont(font);
}

} // namespace app
