#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace telmora {

// The station's files and the received bytes are 8-bit text in the Windows-1252 character
// set (Latin-1 with printable characters in 0x80..0x9F). These turn them into and out of
// Unicode text for the window. Codes without a character map to themselves.
QString FromWindows1252(std::string_view bytes);
QChar Windows1252Char(unsigned char code);
// Characters outside the set become "?".
QByteArray ToWindows1252(const QString& text);

} // namespace telmora
