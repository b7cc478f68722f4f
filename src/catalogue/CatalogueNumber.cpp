/*
 * Converts between catalogue numbers and the five-column field of an element line; both directions
 * use the same letter table, so a number encoded here decodes back to itself.
 */
#include "catalogue/CatalogueNumber.h"

namespace telmora {

namespace {

constexpr char kAlpha5Letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ"; // 24 letters: 10..33

// The value of an Alpha-5 leading letter, or -1.
int LetterValue(char c) {
    for (int i = 0; kAlpha5Letters[i] != '\0'; ++i)
        if (kAlpha5Letters[i] == c) return 10 + i;
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int DecodeCatalogueNumber(std::string_view field) {
    if (field.size() != 5) return -1;
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    if (i == field.size()) return -1;
    int number = 0;
    // Only the very first column may be a letter, so " A123" and "a0123" are refused. "A0123"
    // starts at 10 and then takes four digits: 100123.
    if (i == 0 && !IsDigit(field[0])) {
        number = LetterValue(field[0]);
        if (number < 0) return -1;
        i = 1;
    }
    for (; i < field.size(); ++i) {
        if (!IsDigit(field[i])) return -1;
        number = number * 10 + (field[i] - '0');
    }
    return number;
}

std::string EncodeCatalogueNumber(int number) {
    if (number < 0 || number > kLargestTleCatalogueNumber) return {};
    std::string text(5, '0');
    // rest holds the last four digits, written right to left into columns 2 to 5, and lead is what
    // stands before them: 100123 gives "0123" and lead 10, written 'A'.
    int rest = number % 10000;
    for (int i = 4; i >= 1; --i, rest /= 10)
        text[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    const int lead = number / 10000;
    text[0] = lead < 10 ? static_cast<char>('0' + lead) : kAlpha5Letters[lead - 10];
    return text;
}

} // namespace telmora
