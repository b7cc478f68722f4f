#include "catalogue/SatelliteOrder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telmora {

namespace {

// The sort key of a list entry: its case-folded text in UTF-8, so keys compare as plain
// bytes. Satellite names are nearly always ASCII, which folds without a table.
void AppendFoldedKey(const QString& text, std::string& key) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        key += text.toCaseFolded().toStdString();
        return;
    }
    for (const QChar c : text) {
        const char ch = static_cast<char>(c.unicode());
        key.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
    }
}

} // namespace

bool SatelliteNameLess(const QString& a, const QString& b) {
    std::string keyA, keyB;
    AppendFoldedKey(a, keyA);
    AppendFoldedKey(b, keyB);
    return keyA < keyB;
}

QStringList SortSatelliteNames(const QStringList& names) {
    // All keys live in one buffer; the sort moves indices, not texts.
    std::string buffer;
    std::vector<std::pair<std::size_t, std::size_t>> spans; // offset and length of each key
    spans.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& text : names) {
        const std::size_t offset = buffer.size();
        AppendFoldedKey(text, buffer);
        spans.emplace_back(offset, buffer.size() - offset);
    }
    const auto key = [&](int i) {
        const auto& span = spans[static_cast<std::size_t>(i)];
        return std::string_view(buffer).substr(span.first, span.second);
    };
    // The first eight bytes of a key, as one number, settle most comparisons; ties fall back
    // to the whole key and then to the original order, which keeps equal names stable.
    struct Entry {
        std::uint64_t prefix;
        int index;
    };
    std::vector<Entry> order(spans.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string_view k = key(static_cast<int>(i));
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
        order[i] = {prefix, static_cast<int>(i)};
    }
    std::sort(order.begin(), order.end(), [&key](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int byKey = key(a.index).compare(key(b.index));
        return byKey != 0 ? byKey < 0 : a.index < b.index;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Entry& entry : order)
        sorted.append(names[entry.index]);
    return sorted;
}

} // namespace telmora
