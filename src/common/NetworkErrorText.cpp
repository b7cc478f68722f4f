/*
 * Appends a reason to a network error text whose trimmed form ends in a colon; any other text
 * comes back unchanged, untrimmed.
 */
#include "common/NetworkErrorText.h"

namespace telmora {

QString CompleteNetworkErrorText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.endsWith(QLatin1Char(':'))) return text;
    if (trimmed.startsWith(QLatin1String("Decompression failed"), Qt::CaseInsensitive))
        return trimmed + QStringLiteral(" the compressed (gzip or deflate) body of the answer "
                                        "is damaged or not what its Content-Encoding says");
    return trimmed + QStringLiteral(" no reason given");
}

} // namespace telmora
