#pragma once

#include "catalogue/ElementSets.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace telmora {

// The fields of an Orbit Mean-elements Message (CCSDS OMM) as element servers publish them
// in CSV and JSON, under these column names.
enum class OmmKey {
    OBJECT_NAME,
    OBJECT_ID,
    EPOCH,
    MEAN_MOTION,
    ECCENTRICITY,
    INCLINATION,
    RA_OF_ASC_NODE,
    ARG_OF_PERICENTER,
    MEAN_ANOMALY,
    EPHEMERIS_TYPE,
    CLASSIFICATION_TYPE,
    NORAD_CAT_ID,
    ELEMENT_SET_NO,
    REV_AT_EPOCH,
    BSTAR,
    MEAN_MOTION_DOT,
    MEAN_MOTION_DDOT,
};
inline constexpr int kOmmKeyCount = 17;

// The column name of a key, and the key of a column name (letter case ignored).
const char* OmmKeyName(OmmKey key);
std::optional<OmmKey> OmmKeyFromName(QStringView name);

// One OMM record: the text of each field that the message holds.
struct OmmRecord {
    std::array<std::optional<QString>, kOmmKeyCount> values;

    void Set(OmmKey key, QString value) { values[static_cast<int>(key)] = std::move(value); }
    const std::optional<QString>& Get(OmmKey key) const { return values[static_cast<int>(key)]; }
};

// Writes a record as a three-line set: Alpha-5 catalogue numbers, the epoch rounded to
// 1e-8 day, checksums. A missing or unreadable field, or one that does not fit its columns,
// rejects the record (counted in parsed, with the reason); a catalogue number above 339999
// is counted as too large. Returns whether a set was added to parsed.sets.
bool AddOmmRecord(const OmmRecord& record, ParsedElementSets& parsed);

// CSV whose first line names the OMM columns (any order; unknown columns are ignored).
bool LooksLikeOmmCsv(std::string_view text);
ParsedElementSets ParseOmmCsv(std::string_view text);

// A JSON array of objects with the OMM keys (a single object is taken as one record).
// Numbers may be JSON numbers or texts.
ParsedElementSets ParseOmmJson(const QByteArray& json);

} // namespace telmora
