#pragma once

#include <string>
#include <string_view>

namespace telmora {

// Catalogue numbers in the five columns of an element line. Numbers up to 99999 are written
// as digits; 100000 to 339999 in Alpha-5 form, whose first character is a letter standing for
// the two leading digits (A = 10 .. Z = 33, I and O left out so they are not read as 1 and 0):
// 100123 is "A0123", 339999 is "Z9999".
inline constexpr int kLargestTleCatalogueNumber = 339999;

// The number in a five-column field (leading blanks allowed, as old files pad with them), or
// -1 when the field is no catalogue number.
int DecodeCatalogueNumber(std::string_view field);

// The five columns for a number 0..339999 (zero-padded digits or Alpha-5); empty when the
// number cannot be written in an element line.
std::string EncodeCatalogueNumber(int number);

} // namespace telmora
