// A telemetry description as a user may write it, followed by a NUL byte and a frame: the
// reader either refuses the description with problems that name a line, or accepts it, and
// then decodes the frame without reading outside it. The frame is also decoded with a fixed
// description that uses every kind of field.
#include "FuzzSupport.h"
#include "common/UtcClock.h"
#include "telemetry/DescriptionReader.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/TelemetryText.h"

#include <QByteArray>

using namespace telmora;

namespace {

const char kEveryKind[] = R"({
  "satellite": "Every kind", "match": {"ax25": true, "length": [2, 300]},
  "sections": [
    {"name": "head", "then": ["a", "b"], "fields": [
      {"name": "kind", "byte": 0, "bits": 3, "type": "enum", "enum": {"0": "zero", "1": "one"}},
      {"name": "s", "byte": 0, "bit": 3, "bits": 13, "type": "signed", "polynomial": [1, 0.5, 0.25]}
    ]},
    {"name": "a", "when": {"field": "kind", "values": [0, 1]}, "fields": [
      {"name": "m", "byte": 2, "bit": 5, "bits": 64, "type": "sign-magnitude", "power": [0.005, 2.0629]},
      {"name": "le", "byte": 11, "bits": 32, "endian": "little", "errors": [0], "table": [[0, 1], [1e9, 2]]},
      {"name": "flags", "byte": 15, "bit": 1, "type": "flag", "count": 7},
      {"name": "wide", "byte": 16, "bit": 3, "bits": 83, "type": "hex"},
      {"name": "text", "byte": 30, "bits": 64, "type": "ascii", "count": 2, "stride": 72}
    ]},
    {"name": "b", "when": {"at": 2, "bytes": "C0DB"}, "fields": [
      {"name": "u", "byte": 4, "bits": 1, "count": 100, "linear": [-2, 1e300]}
    ]}
  ]})";

void Decode(const Description& d, const QByteArray& frame) {
    ClaimFrame(d, frame, 0);
    ClaimFrame(d, frame, 39444);
    DecodedFrame out;
    QString cause;
    if (!DecodeFrame(d, frame, out, cause)) {
        FUZZ_CHECK(!cause.isEmpty());
        return;
    }
    for (const auto& v : out.values)
        ValueText(v);
    TelemetryJsonLine(QStringLiteral("x"), UtcDateTime{}, 1, out);
    TelemetryCsvRow(UtcDateTime{}, 1, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray text = nul < 0 ? input : input.left(nul);
    const QByteArray frame = nul < 0 ? QByteArray() : input.mid(nul + 1);

    static Description everyKind = [] {
        Description d;
        QStringList problems;
        if (!ReadDescription(kEveryKind, QStringLiteral("every.json"), d, problems)) std::abort();
        return d;
    }();
    Decode(everyKind, frame.isEmpty() ? input : frame);

    Description d;
    QStringList problems;
    if (ReadDescription(text, QStringLiteral("fuzz.json"), d, problems)) {
        FUZZ_CHECK(problems.isEmpty());
        Decode(d, frame);
        TelemetryCsvHeader(d);
    } else {
        FUZZ_CHECK(!problems.isEmpty());
        for (const QString& problem : problems)
            FUZZ_CHECK(problem.startsWith(QStringLiteral("fuzz.json:")));
    }
    return 0;
}
