/*
 * Routes each frame the reception pipeline lets through to one telemetry description, decodes it,
 * appends the values to a CSV and keeps per-satellite field histories for the window and for
 * listeners. Choose takes the first strong claim in description order, falling back to the first
 * weak claim made by a description of the chosen satellite. Decoded values go to the CSV first,
 * then to the listeners, and last into values_, which moves them. Failures are counted, and each
 * distinct message is told once for the life of the service.
 */
#include "app/TelemetryService.h"

#include "app/AppState.h"
#include "common/EventLines.h"
#include "telemetry/TelemetryCsv.h"

#include <cmath>

namespace telmora {

namespace {

qint64 UtcMs(const UtcDateTime& t) {
    return ((DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL +
           t.second * 1000LL + t.millisecond;
}

} // namespace

TelemetryService::TelemetryService(AppState& state, EventLines& events)
    : state_(state), events_(events) {}

void TelemetryService::Load(const QString& programDir, const QString& configDir) {
    csv_.Close(); // its header belongs to descriptions about to go
    set_ = LoadDescriptions(DecoderFolders(programDir, configDir));
    for (const QString& problem : set_.problems)
        events_.Tell(QStringLiteral("telemetry description refused: ") + problem);
}

const Description* TelemetryService::Choose(const QByteArray& frame) const {
    const int catalogue = state_.chosen.catalogueNumber;
    const Description* weak = nullptr;
    for (const auto& d : set_.descriptions) {
        const FrameClaim claim = ClaimFrame(d, frame, catalogue);
        // A strong claim ends the search at once, even over a weak claim found earlier.
        if (claim == FrameClaim::Strong) return &d;
        // A rule without calls claims a frame only for its own satellite, when chosen.
        const bool chosen = (catalogue != 0 && d.match.catalogueNumber == catalogue) ||
                            (!state_.chosen.name.isEmpty() && d.satellite == state_.chosen.name);
        // A catalogue number of 0 never matches. In that case the description's satellite name
        // must equal the chosen name for a weak claim to count.
        if (claim == FrameClaim::Weak && chosen && !weak) weak = &d;
    }
    return weak;
}

QString TelemetryService::FolderFor(const Description& d) const {
    // Frames of the chosen satellite go to the capture folder's compact name. Others go to the
    // description's satellite name with spaces removed, so "AO 7" gives "AO7".
    const bool chosen = (state_.chosen.catalogueNumber != 0 &&
                         d.match.catalogueNumber == state_.chosen.catalogueNumber) ||
                        d.satellite == state_.chosen.name;
    if (chosen && !state_.capture.CompactName.isEmpty()) return state_.capture.CompactName;
    return QString(d.satellite).remove(QLatin1Char(' '));
}

void TelemetryService::OnFrame(const FrameEvent& event) {
    // Only data frames (command 0) from chunks the pipeline let through are decoded.
    if (event.frame.command != 0 || !event.chunk.letThrough) return;
    const Description* d = Choose(event.frame.data);
    if (!d) return;
    DecodedFrame frame;
    QString cause;
    if (!DecodeFrame(*d, event.frame.data, frame, cause)) {
        // A failed frame is counted every time, but the message is told once per distinct
        // satellite and cause.
        ++failed_;
        TellOnce(QStringLiteral("telemetry: a %1 frame did not decode: %2 (told once, counted)")
                     .arg(d->satellite, cause));
        return;
    }
    ++decoded_;
    const UtcDateTime& time = event.chunk.received;
    QString why;
    // A CSV failure is told once per reason. It does not stop the listeners or the kept values.
    if (!csv_.Append(state_.config.FILE_PATH, FolderFor(*d), time, event.chunk.packetNumber, frame,
                     why))
        TellOnce(QStringLiteral("telemetry: CSV not written: %1").arg(why));
    for (const auto& listener : listeners_)
        listener(d->satellite, time, event.chunk.packetNumber, frame);
    // Keep moves the frame, so it must run after the listeners have read it.
    Keep(d->satellite, time, std::move(frame));
}

void TelemetryService::TellOnce(const QString& text) {
    if (told_.contains(text)) return;
    told_ << text;
    events_.Tell(text);
}

void TelemetryService::Keep(const QString& satellite, const UtcDateTime& time,
                            DecodedFrame&& frame) {
    // operator[] creates the satellite's entry on its first frame.
    SatelliteValues& values = values_[satellite];
    const qint64 ms = UtcMs(time);
    for (auto& v : frame.values) {
        auto it = values.fields.find(v.name);
        if (it == values.fields.end()) {
            // order records the order in which fields first appear, because the QHash keeps no
            // order.
            values.order << v.name;
            it = values.fields.insert(v.name, FieldHistory{});
        }
        FieldHistory& h = *it;
        // Non-numeric, error, infinite or NaN values update only latest and time. Only finite
        // numbers feed min, max and points.
        const bool number = v.numeric && !v.error && std::isfinite(v.value);
        const double value = v.value;
        h.latest = std::move(v);
        h.time = time;
        if (!number) continue;
        // The first number seeds min and max, so the zero defaults never take part in a
        // comparison.
        if (!h.seenNumber) {
            h.min = h.max = value;
            h.seenNumber = true;
        }
        h.min = std::min(h.min, value);
        h.max = std::max(h.max, value);
        h.points.emplace_back(ms, value);
        // Each value adds one point and removes at most one, so the deque holds at most
        // kKeptPoints, oldest dropped first.
        if (h.points.size() > kKeptPoints) h.points.pop_front();
    }
}

QStringList TelemetryService::Fields(const QString& satellite) const {
    const auto it = values_.find(satellite);
    return it == values_.end() ? QStringList() : it->second.order;
}

const FieldHistory* TelemetryService::History(const QString& satellite,
                                              const QString& field) const {
    const auto it = values_.find(satellite);
    if (it == values_.end()) return nullptr;
    const auto f = it->second.fields.find(field);
    // The pointer refers into the field hash, so it is meant to be used before the next frame is
    // kept.
    return f == it->second.fields.end() ? nullptr : &*f;
}

QStringList TelemetryService::Satellites() const {
    QStringList names;
    // Names come out in std::map order, sorted by QString, not in order of arrival.
    for (const auto& [name, values] : values_)
        names << name;
    return names;
}

} // namespace telmora
