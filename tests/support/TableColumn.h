#pragma once

#include <QStringList>
#include <QTableWidget>

namespace telmora::testing {

// The texts of one column of a table, top to bottom.
inline QStringList Column(const QTableWidget* table, int column) {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts.append(table->item(r, column)->text());
    return texts;
}

} // namespace telmora::testing
