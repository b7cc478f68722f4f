#pragma once

#include <string_view>

namespace telmora {

// Reads the longest leading decimal number of a text, the way every number of the
// station's files is read: blanks, tabs and line feeds anywhere are ignored; then an
// optional sign, digits with at most one "." and an optional exponent ("E", sign,
// digits). Reading stops at the first character that cannot continue the number; a
// text that does not begin with a number gives 0. The decimal point is always ".".
double ParseLeadingNumber(std::string_view text);

// Rounds to the nearest integer with halves going to the even neighbour (banker's
// rounding), as the station's integer settings are read.
double RoundHalfEven(double value);

} // namespace telmora
