#pragma once

#include "telemetry/Description.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace telmora {

// One decoded value. A sensor's error code is kept raw and marked, never converted.
struct TelemetryValue {
    QString name;
    QString unit;
    bool numeric = true;  // value holds the number; otherwise text holds it
    double value = 0;     // converted (or raw where the description leaves it raw)
    std::int64_t raw = 0; // the field's integer as taken from the frame
    QString text;         // enum text, hex digits of a wide field, ASCII text
    bool error = false;   // raw is a sensor error code (or outside the conversion table)
};

struct DecodedFrame {
    const Description* description = nullptr;
    std::vector<TelemetryValue> values;
};

// How strongly a description claims a frame.
enum class FrameClaim {
    None,   // its rule refuses the frame
    Weak,   // it has no call, PID or leading bytes to check (FUNcube's bare blocks)
    Strong, // its calls, PID or leading bytes all match
};

// The description's frame rule against a frame (a KISS data frame's bytes). The catalogue
// number is checked only when catalogueNumber is not 0.
FrameClaim ClaimFrame(const Description& description, const QByteArray& frame, int catalogueNumber);

// Decodes a frame with a description. On failure returns false with the cause in a few
// words ("frame too short: 40 bytes, 256 expected"); the cause does not name values of
// the frame beyond its length, so that the same fault gives the same cause.
bool DecodeFrame(const Description& description, const QByteArray& frame, DecodedFrame& out,
                 QString& cause);

} // namespace telmora
