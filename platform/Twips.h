#pragma once

namespace platform {

// Window geometry is designed in twips, 1/1440 inch: at 96 dots per inch 15 twips make one pixel.
// Every toolkit turns the design tables' twips into pixels here, rounding to the nearest pixel.
constexpr int kTwipsPerInch = 1440;
constexpr int kDesignDotsPerInch = 96;

constexpr int Pixels(int twips, int dotsPerInch = kDesignDotsPerInch) {
    return (twips * dotsPerInch + kTwipsPerInch / 2) / kTwipsPerInch;
}

struct PixelRect {
    int left, top, width, height;
};

constexpr PixelRect TwipsRect(int left, int top, int width, int height, int dotsPerInch = kDesignDotsPerInch) {
    return {Pixels(left, dotsPerInch), Pixels(top, dotsPerInch), Pixels(width, dotsPerInch),
            Pixels(height, dotsPerInch)};
}

} // namespace platform
