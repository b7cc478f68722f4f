#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace telmora::testing {

inline int TleChecksum(const std::string& line) {
    int sum = 0;
    for (char c : line) {
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return sum % 10;
}

// An element set in the two-line format with checksums, made for a test: epoch YYDDD.dddddddd,
// first derivative of the mean motion (rev/day²), the drag term as its eight columns
// (" 21000-3"), angles in degrees, mean motion in rev/day.
inline std::pair<std::string, std::string> MakeTle(int number, double epochYYDDD, double ndot,
                                                   const char* bstarField, double incl,
                                                   double raan, double ecc, double argp,
                                                   double ma, double mm) {
    char l1[96], l2[96];
    std::snprintf(l1, sizeof l1, "1 %05dU 20001A   %014.8f %c.%08ld  00000-0 %s 0  999", number,
                  epochYYDDD, ndot < 0 ? '-' : ' ', std::lround(std::fabs(ndot) * 1e8),
                  bstarField);
    std::snprintf(l2, sizeof l2, "2 %05d %8.4f %8.4f %07ld %8.4f %8.4f %11.8f%5d", number, incl,
                  raan, std::lround(ecc * 1e7), argp, ma, mm, 1234);
    std::string a(l1), b(l2);
    a += static_cast<char>('0' + TleChecksum(a));
    b += static_cast<char>('0' + TleChecksum(b));
    return {a, b};
}

} // namespace telmora::testing
