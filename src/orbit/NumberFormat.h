#pragma once

#include <string>

namespace telmora {

// value with a fixed number of decimals ("0.0" for 1, "0.00" for 2), at least one digit
// before the point, "." as decimal point. Rounding works on the value's 15-significant-
// digit decimal form, halves away from zero, so 0.15 gives 0.2 and -0.25 gives -0.3.
// A value that rounds to zero shows without a minus sign. Non-finite values show as
// "nan", "inf" and "-inf".
std::string FormatFixed(double value, int decimals);

} // namespace telmora
