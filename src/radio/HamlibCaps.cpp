/*
 * Reads text capability listings for the smallest tuning step and the rotator's azimuth and
 * elevation limits, returning the caller's fallback when nothing usable is found.
 */
#include "radio/HamlibCaps.h"

#include <QRegularExpression>
#include <cmath>

namespace telmora {

double SmallestTuningStepHz(const QStringList& capsLines, double fallbackHz) {
    // A step line is a number with optional decimals, a unit of Hz, kHz or MHz, then a colon.
    static const QRegularExpression step(
        QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(Hz|kHz|MHz)\\s*:"));
    double smallest = 0;
    bool inSteps = false;
    for (const QString& line : capsLines) {
        if (line.startsWith(QLatin1String("Tuning steps:"))) {
            inSteps = true;
            continue;
        }
        if (!inSteps) continue;
        const QRegularExpressionMatch m = step.match(line);
        // The step list ends at the first line that is not a step, except lines starting with ANY,
        // which are skipped.
        if (!m.hasMatch()) {
            if (line.trimmed().startsWith(QLatin1String("ANY"))) continue;
            break;
        }
        double hz = m.captured(1).toDouble();
        if (m.captured(2) == QLatin1String("kHz")) hz *= 1e3;
        if (m.captured(2) == QLatin1String("MHz")) hz *= 1e6;
        // Zero steps are ignored; steps of 10 Hz and 1 kHz give 10.
        if (hz > 0 && (smallest == 0 || hz < smallest)) smallest = hz;
    }
    return smallest > 0 ? smallest : fallbackHz;
}

RotatorLimits RotatorLimitsOf(const QStringList& capsLines, RotatorLimits fallback) {
    RotatorLimits limits = fallback;
    const auto read = [&](const QString& line, const char* key, double& field) {
        const QLatin1String prefix(key);
        if (!line.startsWith(prefix)) return;
        bool ok = false;
        const double value = line.mid(prefix.size()).trimmed().toDouble(&ok);
        // Only a finite number overrides the fallback; unreadable values leave the field as it
        // was.
        if (ok && std::isfinite(value)) field = value;
    };
    for (const QString& line : capsLines) {
        read(line, "Min Azimuth:", limits.minAz);
        read(line, "Max Azimuth:", limits.maxAz);
        read(line, "Min Elevation:", limits.minEl);
        read(line, "Max Elevation:", limits.maxEl);
    }
    // Equal or inverted limits reject the whole set, so a mix of read and fallback values is never
    // returned.
    if (limits.minAz >= limits.maxAz || limits.minEl >= limits.maxEl) return fallback;
    return limits;
}

} // namespace telmora
