#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace telmora {

// The longest satellite name taken from any source (the element file, a download), in
// characters. A longer one is refused with its satellite: names end up in folder and file
// names, lists and every monitor line.
inline constexpr qsizetype kLongestSatelliteName = 64;

// The name with every control character (C0 such as ESC and BEL, DEL, C1) replaced by "?",
// so that no name can steer a terminal or break a line.
QString TamedName(QString name);
// The same for an 8-bit name line as element files hold it (Windows-1252).
std::string TamedNameBytes(std::string_view name);

// A name as a message quotes it: tamed, and cut to the longest name with "..." behind.
QString ShownName(const QString& name);

// The message for a satellite refused for its long name; catalogueNumber < 0 when unknown.
QString LongNameRefusal(qsizetype length, int catalogueNumber);

} // namespace telmora
