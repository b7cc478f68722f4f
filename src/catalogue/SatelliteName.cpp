/*
 * Replaces control characters in satellite names, in Qt strings and in Windows-1252 bytes, and
 * builds the texts that messages use for names: a shortened, tamed quotation and the refusal of an
 * over-long name.
 */
#include "catalogue/SatelliteName.h"

#include "common/Windows1252.h"

namespace telmora {

namespace {

// Bytes 0x80 to 0x9F other than these five are printable Windows-1252 characters and stay as they
// are.
bool IsControl(unsigned char code) {
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows-1252 character: they read as C1.
    return code < 0x20 || code == 0x7F || code == 0x81 || code == 0x8D || code == 0x8F ||
           code == 0x90 || code == 0x9D;
}

} // namespace

QString TamedName(QString name) {
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return name;
}

std::string TamedNameBytes(std::string_view name) {
    std::string tamed(name);
    for (char& c : tamed)
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    return tamed;
}

QString ShownName(const QString& name) {
    // A 70-character name gives its first 64 characters, tamed, followed by "...": 67 characters
    // in all.
    if (name.size() <= kLongestSatelliteName) return TamedName(name);
    return TamedName(name.left(kLongestSatelliteName)) + QStringLiteral("...");
}

QString LongNameRefusal(qsizetype length, int catalogueNumber) {
    const QString who = catalogueNumber >= 0
                            ? QStringLiteral("satellite %1").arg(catalogueNumber)
                            : QStringLiteral("a satellite without catalogue number");
    return QStringLiteral("%1 refused: its name has %2 characters, at most %3 are taken")
        .arg(who)
        .arg(length)
        .arg(kLongestSatelliteName);
}

} // namespace telmora
