#include "DialogUnits.h"

#include <cstdint>
#include <limits>

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    // The product of two ints always fits in 64 bits, and so does its negation.
    int64_t product = int64_t{number} * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Integer division truncates toward zero, so half the divisor pushes a half away from it.
    const int64_t half = divisor / 2;
    const int64_t result = (product >= 0 ? product + half : product - half) / divisor;
    // Windows gives -1 for a result that does not fit, and counts INT_MIN among those.
    constexpr int64_t kLimit = std::numeric_limits<int>::max();
    if (result > kLimit || result < -kLimit) {
        return -1;
    }
    return static_cast<int>(result);
}
