#pragma once

#include <QString>

namespace telmora {

// A network library error text made whole: some texts end in an empty reason (a damaged
// gzip body gives "Decompression failed: "); those get theirs.
QString CompleteNetworkErrorText(const QString& text);

} // namespace telmora
