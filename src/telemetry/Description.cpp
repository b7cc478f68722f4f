/*
 * Turns raw field values into engineering values, and works out once per description the lookup
 * data that decoding uses. Conversion::Apply picks its formula by kind. Description::Prepare turns
 * each section's then names into indices, builds the element names, marks the discriminator fields
 * and caches Columns(), so it must run after the sections are complete and again after any change
 * to them.
 */
#include "telemetry/Description.h"

#include <cmath>

namespace telmora {

double Conversion::Apply(double raw, bool& outside) const {
    outside = false;
    switch (kind) {
    case Kind::None:
        return raw;
    case Kind::Linear:
        return raw * coefficients[0] + coefficients[1];
    case Kind::Divide:
        return raw / coefficients[0];
    case Kind::Polynomial: {
        // Horner's rule, highest power first.
        double value = 0;
        // Coefficients are stored c0 first, so walking them in reverse evaluates from the top: [1,
        // 2, 3] at raw 2 gives 3, then 3*2+2 = 8, then 8*2+1 = 17.
        for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c)
            value = value * raw + *c;
        return value;
    }
    case Kind::PowerLaw:
        return coefficients[0] * std::pow(raw, coefficients[1]);
    case Kind::Table: {
        // A raw value beyond either end is returned unconverted with outside set; front and back
        // need a table with at least one pair.
        if (raw < table.front().first || raw > table.back().first) {
            outside = true;
            return raw;
        }
        for (std::size_t i = 1; i < table.size(); ++i) {
            if (raw > table[i].first) continue;
            const auto& [x0, y0] = table[i - 1];
            const auto& [x1, y1] = table[i];
            if (raw == x1) return y1;
            // Interpolates between the first pair whose raw is not below the value and the pair
            // before it: (0,10),(10,30) at raw 5 gives 10 + 20*5/10 = 20.
            return y0 + (y1 - y0) * (raw - x0) / (x1 - x0);
        }
        // Reached only by a one-pair table whose raw equals the value.
        return table.front().second;
    }
    }
    return raw;
}

const Section* Description::FindSection(const QString& sectionName) const {
    for (const auto& section : sections)
        if (section.name == sectionName) return &section;
    return nullptr;
}

void Description::Prepare() {
    for (auto& section : sections) {
        // Cleared first so that Prepare can run again without doubling the entries; then names
        // that match no section are dropped here.
        section.next.clear();
        for (const auto& name : section.then)
            for (std::size_t i = 0; i < sections.size(); ++i)
                if (sections[i].name == name) section.next.push_back(int(i));
        for (auto& field : section.fields) {
            field.elementNames.clear();
            for (int i = 0; i < field.count; ++i)
                field.elementNames.push_back(field.count == 1
                                                 ? field.name
                                                 : QStringLiteral("%1[%2]").arg(field.name).arg(i));
        }
    }
    for (auto& section : sections)
        for (auto& field : section.fields) {
            field.discriminator = false;
            for (const auto& other : sections)
                if (other.when.field == field.name) field.discriminator = true;
        }
    columns = Columns();
}

QStringList Description::Columns() const {
    QStringList columns;
    auto add = [&](const QString& name) {
        // Keeps a name at its first position, so fields of the same name in several sections share
        // one column.
        if (!columns.contains(name)) columns << name;
    };
    for (const auto& section : sections)
        for (const auto& field : section.fields) {
            if (field.count == 1)
                add(field.name);
            else
                for (int i = 0; i < field.count; ++i)
                    add(QStringLiteral("%1[%2]").arg(field.name).arg(i));
        }
    if (records) {
        add(QStringLiteral("record"));
        for (const auto& common : records->commonFields)
            add(common);
        // Record columns join the type key with dots: key "M1;LOG" and field "temp" give
        // "M1.LOG.temp".
        for (const auto& type : records->types)
            for (const auto& field : type.fields)
                add(QString(type.key).replace(QLatin1Char(';'), QLatin1Char('.')) +
                    QLatin1Char('.') + field.name);
    }
    return columns;
}

} // namespace telmora
