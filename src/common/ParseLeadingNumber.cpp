#include "common/ParseLeadingNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace telmora {

namespace {
bool IsIgnored(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

namespace {

// The number as a plain decimal of at most 15 digits and no exponent, the form of nearly
// every field of the station's files: m / 10^k with both exact in a double is correctly
// rounded (Clinger's fast path), the same value a full conversion gives.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool ParseSimpleDecimal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // At most 15 digits in all (leading zeros included) keep the mantissa exact.
    const char* const digitsStart = p;
    std::uint64_t mantissa = 0;
    while (p != end && IsDigit(*p))
        mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    long digits = p - digitsStart;
    int fractionDigits = 0;
    if (p != end && *p == '.') {
        const char* const fractionStart = ++p;
        while (p != end && IsDigit(*p))
            mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        fractionDigits = static_cast<int>(p - fractionStart);
        digits += fractionDigits;
    }
    if (digits > 15) return false;
    // Exponents and blanks inside the number take the full path; trailing blanks do not.
    if (p != end && (*p == 'E' || *p == 'e')) return false;
    while (p != end && IsIgnored(*p))
        ++p;
    if (p != end && (IsDigit(*p) || *p == '.' || *p == 'E' || *p == 'e')) return false;
    value = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
    if (negative) value = -value;
    return true;
}

} // namespace

double ParseLeadingNumber(std::string_view text) {
    // Leading blanks are the usual case (fixed columns); skip them before the fast path.
    std::size_t start = 0;
    while (start < text.size() && IsIgnored(text[start]))
        ++start;
    text.remove_prefix(start);
    if (text.empty()) return 0.0;
    if (double value = 0.0; ParseSimpleDecimal(text, value)) {
        // A text without any digit ("-", ".", "abc") is 0 as well.
        return value;
    }

    // Collect the accepted characters of the number, skipping the ignored ones, then
    // convert the clean text. Long texts stop at the first foreign character.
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
