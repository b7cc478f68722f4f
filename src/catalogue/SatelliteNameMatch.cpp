#include "catalogue/SatelliteNameMatch.h"

#include <algorithm>
#include <vector>

namespace telmora {

namespace {

constexpr int kClosest = 3;
constexpr int kSeveralShown = 10;

// Edits (insert, delete, replace) that turn a into b, both already folded to one case. With
// withinB, a may match anywhere inside b (what b holds before and after it is free), so that
// a short text is close to a long name that holds it nearly.
int EditDistance(const QString& a, const QString& b, bool withinB) {
    // row[j]: edits between the first i characters of a and the first j of b.
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[static_cast<std::size_t>(j)] = withinB ? 0 : j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const auto sj = static_cast<std::size_t>(j);
            const int above = row[sj];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[sj] = std::min({above + 1, row[sj - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    if (withinB) return *std::min_element(row.begin(), row.end());
    return row[static_cast<std::size_t>(b.size())];
}

bool AllDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

SatelliteNameMatch MatchSatelliteName(const SatelliteTable& satellites, int satelliteCount,
                                      const QString& text) {
    SatelliteNameMatch match;
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) return match;
    const int count = std::clamp(satelliteCount, 0, SatelliteTable::Capacity);

    for (int i = 1; i <= count; ++i) {
        if (satellites[i].Name == wanted) {
            match.kind = SatelliteNameMatch::Kind::Exact;
            match.index = i;
            return match;
        }
    }
    if (AllDigits(wanted)) {
        bool ok = false;
        const int number = wanted.toInt(&ok);
        for (int i = 1; ok && number > 0 && i <= count; ++i) {
            if (satellites[i].CatalogueNumber == number) {
                match.kind = SatelliteNameMatch::Kind::Number;
                match.index = i;
                return match;
            }
        }
    }

    const QString folded = wanted.toCaseFolded();
    std::vector<int> equal;
    std::vector<int> atWordStart; // the text begins a word of the name: "iss" in "ISS (ZARYA)"
    std::vector<int> containing;  // anywhere: "iss" in "SWISSCUBE" too
    for (int i = 1; i <= count; ++i) {
        const QString name = satellites[i].Name.toCaseFolded();
        if (name == folded) equal.push_back(i);
        bool wordStart = false;
        bool contains = false;
        for (qsizetype at = name.indexOf(folded); at >= 0; at = name.indexOf(folded, at + 1)) {
            contains = true;
            if (at == 0 || !name[at - 1].isLetterOrNumber()) wordStart = true;
        }
        if (wordStart) atWordStart.push_back(i);
        if (contains) containing.push_back(i);
    }
    // The narrowest rule that finds one name wins; several found by all rules are told.
    const std::vector<int>& fits = equal.size() == 1         ? equal
                                   : atWordStart.size() == 1 ? atWordStart
                                                             : containing;
    if (fits.size() == 1) {
        match.kind = SatelliteNameMatch::Kind::Unique;
        match.index = fits.front();
        return match;
    }
    if (!fits.empty()) {
        match.kind = SatelliteNameMatch::Kind::Several;
        for (int i : fits)
            match.candidates.append(satellites[i].Name);
        return match;
    }

    // Nothing fits: the closest names, by the edits that make the text part of the name,
    // then by the edits that make it the whole name, then by name.
    struct Distance {
        int within;
        int whole;
        int record;
    };
    std::vector<Distance> distances;
    distances.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const QString name = satellites[i].Name.toCaseFolded();
        distances.push_back({EditDistance(folded, name, true), EditDistance(folded, name, false), i});
    }
    const auto shown = std::min<std::size_t>(kClosest, distances.size());
    std::partial_sort(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(shown),
                      distances.end(), [&](const Distance& a, const Distance& b) {
                          if (a.within != b.within) return a.within < b.within;
                          if (a.whole != b.whole) return a.whole < b.whole;
                          return satellites[a.record].Name < satellites[b.record].Name;
                      });
    for (std::size_t k = 0; k < shown; ++k)
        match.candidates.append(satellites[distances[k].record].Name);
    return match;
}

QString SatelliteNameProblem(const SatelliteNameMatch& match, const QString& text) {
    const QString wanted = text.trimmed();
    switch (match.kind) {
    case SatelliteNameMatch::Kind::Several: {
        QStringList shown = match.candidates.mid(0, kSeveralShown);
        if (match.candidates.size() > kSeveralShown)
            shown.append(QStringLiteral("... (%1 in all)").arg(match.candidates.size()));
        return QStringLiteral("\"%1\" fits several satellites: %2")
            .arg(wanted, shown.join(QStringLiteral("; ")));
    }
    case SatelliteNameMatch::Kind::None:
        if (match.candidates.isEmpty())
            return QStringLiteral("no satellite named \"%1\"").arg(wanted);
        return QStringLiteral("no satellite named \"%1\"; closest: %2")
            .arg(wanted, match.candidates.join(QStringLiteral("; ")));
    default:
        return {};
    }
}

} // namespace telmora
