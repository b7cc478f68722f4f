#include "orbit/NumberFormat.h"

#include "orbit/DegreeMath.h"

#include <cmath>

namespace telmora {

namespace {

// Adds one unit in the last place of a digit string; returns false when it carries out.
bool IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return true;
        }
        *it = '0';
    }
    return false;
}

} // namespace

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return DecimalText(value);
    if (decimals < 0) decimals = 0;

    const std::string text = DecimalText(std::fabs(value));
    const std::size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    fraction.resize(static_cast<std::size_t>(decimals) + 1, '0');

    // The first dropped digit decides: 5 or more rounds away from zero.
    const bool up = fraction.back() >= '5';
    fraction.pop_back();
    if (up && !IncrementDigits(fraction) && !IncrementDigits(whole)) whole.insert(0, "1");

    const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string result = value < 0 && !zero ? "-" : "";
    result += whole;
    if (decimals > 0) result += "." + fraction;
    return result;
}

} // namespace telmora
