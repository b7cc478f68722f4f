#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace telmora {

// A JSON value that remembers the line it started on, so that a description's reader can
// name the line of a wrong field. Objects keep their keys in file order.
struct LineJson {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    int line = 1;
    bool boolean = false;
    double number = 0;
    QString string;
    std::vector<LineJson> items;                       // Array
    std::vector<std::pair<QString, LineJson>> members; // Object
    std::vector<int> keyLines;                         // Object: line of each key

    const LineJson* Find(const QString& key) const;
    bool IsInteger() const;
};

// Parses text as one JSON document (RFC 8259; nesting limited to 64 levels). On failure
// returns false with the line and a short reason.
bool ParseLineJson(const QByteArray& text, LineJson& out, int& errorLine, QString& error);

} // namespace telmora
