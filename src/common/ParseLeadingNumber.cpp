#include "common/ParseLeadingNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace telmora {

namespace {
bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

double ParseLeadingNumber(std::string_view text) {
    // Collect the accepted characters of the number, skipping the ignored ones, then
    // hand the clean text to strtod. Long texts stop at the first foreign character.
    std::string number;
    enum class Stage { Sign, Integer, Fraction, ExponentSign, ExponentDigits } stage = Stage::Sign;
    bool haveMantissaDigit = false;
    std::size_t exponentStart = std::string::npos;
    bool haveExponentDigit = false;

    for (char c : text) {
        if (IsIgnored(c)) continue;
        if (stage == Stage::Sign) {
            stage = Stage::Integer;
            if (c == '+' || c == '-') {
                number += c;
                continue;
            }
        }
        if (stage == Stage::Integer || stage == Stage::Fraction) {
            if (IsDigit(c)) {
                number += c;
                haveMantissaDigit = true;
                continue;
            }
            if (c == '.' && stage == Stage::Integer) {
                number += c;
                stage = Stage::Fraction;
                continue;
            }
            if ((c == 'E' || c == 'e') && haveMantissaDigit) {
                exponentStart = number.size();
                number += 'E';
                stage = Stage::ExponentSign;
                continue;
            }
            break;
        }
        if (stage == Stage::ExponentSign) {
            stage = Stage::ExponentDigits;
            if (c == '+' || c == '-') {
                number += c;
                continue;
            }
        }
        if (stage == Stage::ExponentDigits && IsDigit(c)) {
            number += c;
            haveExponentDigit = true;
            continue;
        }
        break;
    }
    if (!haveMantissaDigit) return 0.0;
    if (exponentStart != std::string::npos && !haveExponentDigit) number.resize(exponentStart);
    // from_chars ignores the process locale (strtod would expect "," under some locales).
    const char* first = number.data();
    if (*first == '+') ++first; // from_chars takes no plus sign
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large in magnitude: infinity with the number's sign, or too small: zero.
        const bool huge = exponentStart == std::string::npos || number[exponentStart + 1] != '-';
        if (!huge) return 0.0;
        return number[0] == '-' ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
    }
    return value;
}

double RoundHalfEven(double value) {
    return std::nearbyint(value); // the default rounding mode is to nearest, ties to even
}

} // namespace telmora
