/*
 * Decodes received telemetry frames according to a Description: ClaimFrame rates how well a
 * description fits a frame, and DecodeFrame turns the frame into the DecodedFrame's flat list of
 * named values. Both go through DataOf, so with an AX.25 description the header is parsed and
 * offsets count from the info field. Binary descriptions are walked section by section from the
 * start section, and each next section is chosen by its condition on length, bytes or earlier
 * discriminator values. Text-record descriptions split one printable line by a separator and pick
 * its type by key fields. Converted numbers fall back to the raw number with the error flag set.
 */
#include "telemetry/FrameDecoder.h"

#include "reception/Ax25.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace telmora {

namespace {

// The bit string of width bits (1..64) that starts bitOffset bits into data, MSB-first.
std::uint64_t TakeBits(const unsigned char* data, long long bitOffset, int bits) {
    // Worked example: bitOffset 13, bits 10 gives firstByte 1, lead 5, span (5+10+7)>>3 = 2, so
    // two bytes are read and the value is shifted right by 16-5-10 = 1. The caller must make sure
    // firstByte+span-1 lies inside data.
    const long long firstByte = bitOffset >> 3;
    const int lead = int(bitOffset & 7);
    const int span = (lead + bits + 7) >> 3; // bytes covered, at most 9
    // Up to 8 bytes fit a 64-bit accumulator; a 9th contributes only its top bits.
    std::uint64_t acc = 0;
    const int inAcc = std::min(span, 8);
    for (int i = 0; i < inAcc; ++i)
        acc = (acc << 8) | data[firstByte + i];
    std::uint64_t value;
    if (span <= 8) {
        // Bits above the field (the lead bits) are left in value here and removed by the mask in
        // the return.
        const int unusedLow = inAcc * 8 - lead - bits;
        value = acc >> unusedLow;
    } else {
        // Example: lead 3, bits 64 covers 9 bytes, so fromNinth is 3. Shifting left by 3 drops the
        // three lead bits, and the top three bits of the ninth byte fill the gap.
        const int fromNinth = lead + bits - 64; // 1..7 bits
        value = (acc << fromNinth) | (data[firstByte + 8] >> (8 - fromNinth));
    }
    return bits == 64 ? value : value & ((std::uint64_t(1) << bits) - 1);
}

QString HexBits(const unsigned char* data, long long bitOffset, int bits) {
    // Nibbles from the low end, so that the top nibble takes the remainder.
    QString digits;
    const int nibbles = (bits + 3) / 4;
    digits.reserve(nibbles);
    int done = 0;
    // Example: bits 10 gives 3 nibbles, and the first digit takes 10-8 = 2 bits, then 4 and 4. The
    // digits still come out most significant first.
    const int first = bits - (nibbles - 1) * 4;
    for (int i = 0; i < nibbles; ++i) {
        const int width = i == 0 ? first : 4;
        const std::uint64_t nibble = TakeBits(data, bitOffset + done, width);
        digits += QLatin1Char("0123456789abcdef"[nibble]);
        done += width;
    }
    return digits;
}

// Turns the field's bit string into the signed raw value. Types other than Signed and
// SignMagnitude keep the bits unchanged, so a 64-bit unsigned value above 2^63 comes out negative
// here.
std::int64_t Interpret(std::uint64_t bits, int width, FieldSpec::Type type) {
    switch (type) {
    case FieldSpec::Type::Signed:
        // Two's complement: width 8, bits 0xF0 has its top bit set, so the upper bits are filled
        // with ones and the result is -16. At width 64 the cast alone does this.
        if (width < 64 && (bits >> (width - 1)) & 1)
            return static_cast<std::int64_t>(bits | (~std::uint64_t(0) << width));
        return static_cast<std::int64_t>(bits);
    case FieldSpec::Type::SignMagnitude: {
        const std::uint64_t magnitude =
            width == 1 ? 0 : bits & ((std::uint64_t(1) << (width - 1)) - 1);
        const bool negative = (bits >> (width - 1)) & 1;
        return negative ? -static_cast<std::int64_t>(magnitude)
                        : static_cast<std::int64_t>(magnitude);
    }
    default:
        return static_cast<std::int64_t>(bits);
    }
}

void Finish(TelemetryValue& v, const Conversion& conversion,
            const std::vector<std::int64_t>& errors, double rawNumber) {
    // Error values are matched against the interpreted raw, not the double. On a match the
    // conversion is skipped and value keeps the raw number, so something can still be shown.
    if (std::find(errors.begin(), errors.end(), v.raw) != errors.end()) {
        v.error = true;
        v.value = rawNumber;
        return;
    }
    bool outside = false;
    v.value = conversion.Apply(rawNumber, outside);
    // A result reported as outside, or a NaN or infinity from the conversion, is also flagged, and
    // the raw number replaces it.
    v.error = outside || !std::isfinite(v.value);
    if (v.error) v.value = rawNumber;
}

void DecodeField(const FieldSpec& f, const unsigned char* data, int element, TelemetryValue& v) {
    // Bit position of this element: for example byte 3, bit 2, element 1 with a 12-bit stride is
    // 24+2+12 = 38.
    const long long at = 8LL * f.byte + f.bit + static_cast<long long>(element) * f.StrideBits();
    // Elements without a listed name are called "name[index]". This applies to a single field too,
    // which becomes "name[0]".
    v.name = element < int(f.elementNames.size())
                 ? f.elementNames[element]
                 : QStringLiteral("%1[%2]").arg(f.name).arg(element);
    v.unit = f.unit;
    if (f.type == FieldSpec::Type::Ascii) {
        v.numeric = false;
        // Text starts at the byte holding the bit offset, so any bit within that byte is ignored.
        // It stops at the first NUL, and bytes that are not printable ASCII become '.'.
        const QByteArray bytes(reinterpret_cast<const char*>(data + (at >> 3)), f.bits / 8);
        QString text;
        for (char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (u == 0) break;
            text += (u >= 0x20 && u < 0x7F) ? QChar(c) : QChar(u'.');
        }
        v.text = text;
        return;
    }
    if (f.type == FieldSpec::Type::Hex) {
        v.numeric = false;
        v.text = HexBits(data, at, f.bits);
        // Wider hex fields keep only their text, and raw stays at its default.
        if (f.bits <= 64) v.raw = static_cast<std::int64_t>(TakeBits(data, at, f.bits));
        return;
    }
    std::uint64_t bits;
    if (f.littleEndian) {
        // Little-endian fields are whole bytes from the byte holding the offset, with the lowest
        // address least significant: bytes 34 12 give 0x1234.
        bits = 0;
        for (int i = f.bits / 8 - 1; i >= 0; --i)
            bits = (bits << 8) | data[(at >> 3) + i];
    } else {
        bits = TakeBits(data, at, f.bits);
    }
    v.raw = Interpret(bits, f.bits, f.type);
    // A 64-bit unsigned value above 2^63 keeps its size in the double.
    const double rawNumber =
        (f.type == FieldSpec::Type::Unsigned || f.type == FieldSpec::Type::Enum)
            ? static_cast<double>(bits)
            : static_cast<double>(v.raw);
    Finish(v, f.conversion, f.errorValues, rawNumber);
    // The enum text is looked up by raw, which Finish leaves unchanged. An unlisted value gets
    // "unknown" and the number.
    if (f.type == FieldSpec::Type::Enum) {
        const auto text = f.enumTexts.find(v.raw);
        v.text = text != f.enumTexts.end() ? text->second : QStringLiteral("unknown %1").arg(v.raw);
    }
}

using Raws = std::vector<std::pair<const QString*, std::int64_t>>;

bool Applies(const SectionCondition& when, const QByteArray& data, const Raws& raws) {
    // The length window applies only when minLength is not negative, and then maxLength is checked
    // as well.
    if (when.minLength >= 0 && (data.size() < when.minLength || data.size() > when.maxLength))
        return false;
    // mid stops at the end of data, so a frame too short to hold the bytes never matches.
    if (when.bytesAt >= 0 && data.mid(when.bytesAt, when.bytes.size()) != when.bytes) return false;
    if (!when.field.isEmpty()) {
        // The search runs from the newest entry, so the latest discriminator of that name decides.
        // A name not decoded yet makes the section not apply.
        const auto raw = std::find_if(raws.rbegin(), raws.rend(),
                                      [&](const auto& r) { return *r.first == when.field; });
        if (raw == raws.rend()) return false;
        if (std::find(when.values.begin(), when.values.end(), raw->second) == when.values.end())
            return false;
    }
    return true;
}

bool DecodeSections(const Description& d, const QByteArray& data, DecodedFrame& out,
                    QString& cause) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const long long available = 8LL * data.size();
    // Holds pointers into d's field names, so it is valid only while d lives. Only single-element
    // discriminator fields are recorded.
    Raws raws;
    // An unknown start section skips the loop, and the frame decodes to no values but still
    // succeeds.
    const Section* section = d.FindSection(d.start);
    out.values.reserve(d.columns.size());
    // The sections were checked to form no cycle; the bound guards a description built in code.
    for (std::size_t steps = 0; section && steps <= d.sections.size(); ++steps) {
        for (const auto& f : section->fields) {
            // Checking the whole field, all elements included, before decoding keeps TakeBits and
            // the byte reads inside data.
            if (f.EndBit() > available) {
                cause = QStringLiteral("frame too short for field \"%1\"").arg(f.name);
                return false;
            }
            for (int i = 0; i < f.count; ++i) {
                TelemetryValue v;
                DecodeField(f, bytes, i, v);
                if (f.discriminator && f.count == 1) raws.emplace_back(&f.name, v.raw);
                out.values.push_back(std::move(v));
            }
        }
        // A section with no successors ends the frame.
        if (section->then.isEmpty()) return true;
        const Section* next = nullptr;
        // The precomputed indices are used only when they match the names one to one. Otherwise
        // each name is looked up. In both cases the first successor whose condition holds wins, so
        // the order of then matters.
        if (section->next.size() == std::size_t(section->then.size())) {
            for (int index : section->next)
                if (Applies(d.sections[std::size_t(index)].when, data, raws)) {
                    next = &d.sections[std::size_t(index)];
                    break;
                }
        } else {
            for (const auto& name : section->then) {
                const Section* candidate = d.FindSection(name);
                if (candidate && Applies(candidate->when, data, raws)) {
                    next = candidate;
                    break;
                }
            }
        }
        if (!next) {
            cause =
                QStringLiteral("no layout after section \"%1\" fits the frame").arg(section->name);
            return false;
        }
        section = next;
    }
    return true;
}

bool ParseRecordNumber(const QString& text, RecordFieldSpec::Type type, std::int64_t& out) {
    bool ok = false;
    const QString t = text.trimmed();
    if (type == RecordFieldSpec::Type::Hex) {
        // Hex numbers must carry the 0x prefix and are read as unsigned 64-bit, so values above
        // 2^63 wrap to negative. Surrounding whitespace is allowed for both forms.
        if (!t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return false;
        out = static_cast<std::int64_t>(t.mid(2).toULongLong(&ok, 16));
    } else {
        out = t.toLongLong(&ok, 10);
    }
    return ok;
}

bool DecodeRecord(const TextRecords& r, const QByteArray& data, DecodedFrame& out, QString& cause) {
    if (data.size() < r.skipBytes) {
        cause = QStringLiteral("frame too short for a text record");
        return false;
    }
    QByteArray body = data.mid(r.skipBytes);
    // Trailing CR, LF and NUL bytes are dropped in any mix and number. Any other control byte
    // refuses the record.
    while (body.endsWith('\n') || body.endsWith('\r') || body.endsWith('\0'))
        body.chop(1);
    for (char c : body)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            cause = QStringLiteral("text record with a byte that is not printable ASCII");
            return false;
        }
    const QStringList parts = QString::fromLatin1(body).split(r.separator);
    if (parts.size() < r.keyFields) {
        cause = QStringLiteral("text record without a type");
        return false;
    }
    // Example: separator ",", keyFields 2 and the line "TLM,EPS,1234,0x1F" give the key "TLM,EPS",
    // and later names get the prefix "TLM.EPS.".
    const QString key = parts.mid(0, r.keyFields).join(r.separator);
    const auto type = std::find_if(r.types.begin(), r.types.end(),
                                   [&](const RecordType& t) { return t.key == key; });
    if (type == r.types.end()) {
        cause = QStringLiteral("unknown text record type");
        return false;
    }
    const int expected = r.keyFields + int(r.commonFields.size()) + int(type->fields.size());
    // The field count must match exactly; a missing or extra field refuses the record.
    if (parts.size() != expected) {
        cause = QStringLiteral("text record %1 with %2 fields expected").arg(key).arg(expected);
        return false;
    }
    TelemetryValue record;
    record.name = QStringLiteral("record");
    record.numeric = false;
    record.text = key;
    // The record's key comes first as a text value named "record".
    out.values.push_back(record);
    int at = r.keyFields;
    for (const auto& common : r.commonFields) {
        TelemetryValue v;
        v.name = common;
        std::int64_t n = 0;
        // Common fields are numeric only when they read as decimal, and otherwise are kept as
        // text. No conversion or error values apply to them.
        if (ParseRecordNumber(parts[at], RecordFieldSpec::Type::Integer, n)) {
            v.raw = n;
            v.value = double(n);
        } else {
            v.numeric = false;
            v.text = parts[at];
        }
        ++at;
        out.values.push_back(v);
    }
    const QString prefix =
        QString(key).replace(r.separator, QStringLiteral(".")) + QLatin1Char('.');
    for (const auto& f : type->fields) {
        TelemetryValue v;
        v.name = prefix + f.name;
        v.unit = f.unit;
        const QString& part = parts[at++];
        if (f.type == RecordFieldSpec::Type::Text) {
            v.numeric = false;
            v.text = part;
        } else {
            std::int64_t n = 0;
            // An unreadable number refuses the whole record, but values pushed before it stay in
            // out.
            if (!ParseRecordNumber(part, f.type, n)) {
                cause =
                    QStringLiteral("text record %1: \"%2\" is not a %3")
                        .arg(key, f.name,
                             f.type == RecordFieldSpec::Type::Hex ? QStringLiteral("0x hex number")
                                                                  : QStringLiteral("whole number"));
                return false;
            }
            v.raw = n;
            // Hex fields keep their written form as text beside the converted number.
            if (f.type == RecordFieldSpec::Type::Hex) v.text = part.trimmed();
            Finish(v, f.conversion, f.errorValues, double(n));
        }
        out.values.push_back(std::move(v));
    }
    return true;
}

struct Ax25Header {
    Ax25Address destination, source;
    bool hasPid = false;
    int pid = 0;
};

// The AX.25 header as satellites send it. Unlike a monitor, this takes any call sign
// characters (Quetzal-1 sends blank calls): only the frame's structure is checked.
bool ParseHeader(const QByteArray& frame, Ax25Header& header, QByteArray& info, QString& cause,
                 bool wantCalls) {
    // Each address is 7 bytes. The last one has bit 0 of its SSID byte set, and no more than 10
    // are accepted.
    constexpr int kMaxAddresses = 10; // destination, source, 8 digipeaters
    int addresses = 0;
    int at = 0;
    for (;;) {
        if (at + 7 > frame.size() || addresses == kMaxAddresses) {
            cause = QStringLiteral("not an AX.25 frame (address field not terminated)");
            return false;
        }
        const quint8 ssid = quint8(frame[at + 6]);
        if (wantCalls && addresses < 2) {
            Ax25Address address;
            for (int i = 0; i < 6; ++i)
                address.callsign += QChar(char((quint8(frame[at + i]) >> 1) & 0x7F));
            address.callsign = address.callsign.trimmed();
            address.ssid = (ssid >> 1) & 0x0F;
            (addresses == 0 ? header.destination : header.source) = address;
        }
        ++addresses;
        at += 7;
        if (ssid & 1) break;
    }
    // A valid frame needs both destination and source plus at least a control byte.
    if (addresses < 2 || at >= frame.size()) {
        cause = QStringLiteral("not an AX.25 frame (no control field)");
        return false;
    }
    const quint8 control = quint8(frame[at++]);
    // I frames (bit 0 clear) and UI frames carry a PID.
    header.hasPid = (control & 0x01) == 0 || (control & 0xEF) == 0x03;
    if (header.hasPid) {
        if (at >= frame.size()) {
            cause = QStringLiteral("not an AX.25 frame (no PID)");
            return false;
        }
        header.pid = quint8(frame[at++]);
    }
    // The info field may be empty.
    info = frame.mid(at);
    return true;
}

// The bytes a description's offsets count from: the whole frame, or the AX.25 info field.
bool DataOf(const Description& d, const QByteArray& frame, QByteArray& data, Ax25Header* header,
            QString& cause) {
    if (!d.match.ax25) {
        data = frame;
        return true;
    }
    Ax25Header parsed;
    // Call signs are decoded only when the caller wants the header; DecodeFrame passes null and
    // skips them.
    if (!ParseHeader(frame, parsed, data, cause, header != nullptr)) return false;
    if (header) *header = parsed;
    return true;
}

// Example: rule "ABC-5" means call "ABC" with SSID 5. A rule without a dash means SSID 0, and a
// non-numeric SSID also reads as 0. The comparison is exact and case-sensitive.
bool CallMatches(const QString& rule, const Ax25Address& address) {
    QString call = rule;
    int ssid = 0;
    const int dash = rule.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0) {
        call = rule.left(dash);
        ssid = rule.mid(dash + 1).toInt();
    }
    return address.callsign == call.trimmed() && address.ssid == ssid;
}

} // namespace

FrameClaim ClaimFrame(const Description& d, const QByteArray& frame, int catalogueNumber) {
    const MatchRule& m = d.match;
    // A catalogue number of 0 on either side skips this check.
    if (catalogueNumber != 0 && m.catalogueNumber != 0 && m.catalogueNumber != catalogueNumber)
        return FrameClaim::None;
    QByteArray data;
    Ax25Header header;
    QString cause;
    // A frame that does not parse as AX.25 is never claimed by an AX.25 description.
    if (!DataOf(d, frame, data, &header, cause)) return FrameClaim::None;
    bool checked = false;
    if (m.ax25) {
        if (!m.anySource && !CallMatches(m.source, header.source)) return FrameClaim::None;
        if (!m.anyDestination && !CallMatches(m.destination, header.destination))
            return FrameClaim::None;
        if (m.pid >= 0 && (!header.hasPid || header.pid != m.pid)) return FrameClaim::None;
        // Strong means a specific source, destination, PID or leading bytes was checked and
        // matched. Weak means the description fits only by structure.
        checked = !m.anySource || !m.anyDestination || m.pid >= 0;
    }
    if (!m.leading.isEmpty()) {
        if (!data.startsWith(m.leading)) return FrameClaim::None;
        checked = true;
    }
    return checked ? FrameClaim::Strong : FrameClaim::Weak;
}

bool DecodeFrame(const Description& d, const QByteArray& frame, DecodedFrame& out, QString& cause) {
    // out is reset first, so after a failure it holds the description and only the values pushed
    // before the failure.
    out = DecodedFrame{};
    out.description = &d;
    QByteArray data;
    if (!DataOf(d, frame, data, nullptr, cause)) return false;
    // Length bounds apply to data, which is the info field for AX.25, and each bound is off when
    // negative.
    if (d.match.minLength >= 0 && data.size() < d.match.minLength) {
        cause =
            QStringLiteral("frame too short (at least %1 bytes expected)").arg(d.match.minLength);
        return false;
    }
    if (d.match.maxLength >= 0 && data.size() > d.match.maxLength) {
        cause = QStringLiteral("frame too long (at most %1 bytes expected)").arg(d.match.maxLength);
        return false;
    }
    // A description with text records is decoded as a record only, never as sections.
    if (d.records) return DecodeRecord(*d.records, data, out, cause);
    return DecodeSections(d, data, out, cause);
}

} // namespace telmora
