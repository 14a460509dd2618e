#pragma once

// Dialog units use fixed base units of 6 x 13 pixels, those of the 8-point dialog font the
// layouts were designed with, so every pixel rule of the windows holds as written.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero, as
// Windows' MulDiv does; -1 when denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

// A rectangle maps its left and top and, separately, its width and height, as the dialog manager
// does when it creates a template's controls: the right edge is x px + cx px, not px(x + cx).
inline int DialogUnitsToPixelsX(int du) {
    return MulDiv(du, kBaseUnitX, 4);
}
inline int DialogUnitsToPixelsY(int du) {
    return MulDiv(du, kBaseUnitY, 8);
}
