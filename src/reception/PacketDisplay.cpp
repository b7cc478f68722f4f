/*
 * Handles each received chunk. It counts the chunk and, from the filter and one-line checkboxes,
 * chooses which pieces to show and whether to record. It writes the recording through RecordChunk
 * and reports a failure either directly or through the recording pause. It then appends the
 * coloured entry to the pane or, while the pane lags, only counts the chunk as not shown. The
 * address and counter labels are refreshed for every chunk, whatever was shown.
 */
#include "reception/PacketDisplay.h"

#include "common/MainView.h"
#include "common/UtcClock.h"
#include "reception/CaptureFile.h"
#include "reception/CaptureWriter.h"
#include "reception/PacketCounters.h"
#include "reception/PacketFormat.h"
#include "reception/RecordingPause.h"

#include <limits>
#include <string_view>

namespace telmora {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// The pieces of an entry, in the order they are appended.
enum Piece { T, P, H, A, S, L };

struct EntryPiece {
    Piece piece;
    Bgr colour;
};

// One row of the display table: which pieces in which colours, and whether to record.
struct EntryLayout {
    const EntryPiece* pieces;
    int count;
    bool recorded;
};

// Timestamp, packet number, hex dump, ASCII view in teal, then a grey separator.
constexpr EntryPiece kFull[] = {{T, colours::Black},
                                {P, colours::Black},
                                {H, colours::Black},
                                {A, colours::Teal},
                                {S, colours::LightGrey}};
constexpr EntryPiece kLineAndSeparator[] = {{L, colours::Black}, {S, colours::LightGrey}};
constexpr EntryPiece kLine[] = {{L, colours::Black}};
constexpr EntryPiece kFullHeldBack[] = {{T, colours::LightGrey},
                                        {P, colours::LightGrey},
                                        {H, colours::LightGrey},
                                        {A, colours::LightGrey},
                                        {S, colours::LightGrey}};
// The one-line form of a held-back chunk is shown in green rather than grey.
constexpr EntryPiece kLineHeldBack[] = {{L, colours::Green}};

// N is deduced from the array, so count always matches the table it points to.
template <std::size_t N> constexpr EntryLayout Layout(const EntryPiece (&p)[N], bool recorded) {
    return {p, static_cast<int>(N), recorded};
}

// Filter off: everything is recorded. Filter on: only while the satellite is above the
// horizon; what is held back is shown greyed (or green in the one-line form).
EntryLayout ChooseLayout(bool filter, bool visible, bool suppress) {
    if (!filter) return suppress ? Layout(kLineAndSeparator, true) : Layout(kFull, true);
    if (visible) return suppress ? Layout(kLine, true) : Layout(kFull, true);
    // For example, filter on, satellite below the horizon and one-line form off gives
    // kFullHeldBack, which is not recorded.
    return suppress ? Layout(kLineHeldBack, false) : Layout(kFullHeldBack, false);
}

std::string_view BytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The counters are 32-bit; an addition that would overflow is skipped like any failing
// step, so they keep their last value instead of turning negative.
void AddCounted(std::int32_t& counter, qint64 amount) {
    // The sum is taken in 64 bits so the check itself cannot overflow. For example, bytes at
    // 2147483000 plus a 1000-byte chunk gives 2147484000, which is over the limit, so bytes keeps
    // 2147483000.
    const qint64 sum = static_cast<qint64>(counter) + amount;
    if (sum <= std::numeric_limits<std::int32_t>::max()) counter = static_cast<std::int32_t>(sum);
}

QString PieceText(Piece piece, const std::string& hexText, const QString& packetNumber,
                  const QString& timestamp) {
    switch (piece) {
    case T:
        return timestamp + kLineEnd;
    case P:
        return QStringLiteral("Packet number ") + packetNumber + kLineEnd;
    case H:
        return QString::fromLatin1(FormatHexDump(hexText).c_str()) + kLineEnd;
    case A:
        return FormatAsciiView(hexText) + kLineEnd;
    case S:
        // 58 stars followed by an empty line separate the entries.
        return QString(58, QLatin1Char('*')) + kLineEnd + kLineEnd;
    case L:
        return timestamp + QStringLiteral(": Packet number ") + packetNumber + kLineEnd;
    }
    // Reached only for a value outside the enum, which then adds empty text.
    return {};
}

void ShowEntry(const ReceptionContext& c, const EntryLayout& layout, const std::string& hexText,
               const UtcDateTime& received) {
    // Read after HandleChunk has incremented packets, so the first chunk is shown as number 1.
    const QString packetNumber = QString::number(c.counters.packets);
    const QString timestamp = QString::fromLatin1(TimestampText(received).c_str());
    for (int i = 0; i < layout.count; ++i) {
        const EntryPiece& piece = layout.pieces[i];
        AppendColoredText(c.view, PieceText(piece.piece, hexText, packetNumber, timestamp),
                          piece.colour);
    }
}

void ShowCounters(const ReceptionContext& c, qsizetype chunkSize) {
    c.view.SetLabelText(Control::Label3, c.CapturePath);
    c.view.SetLabelText(Control::Label4,
                        QStringLiteral("Total Bytes: ") + QString::number(c.counters.bytes));
    c.view.SetLabelText(Control::Label13,
                        QStringLiteral("Packets: ") + QString::number(c.counters.packets));
    c.view.SetLabelText(Control::Label14, QStringLiteral("Packet Size: ") +
                                              QString::number(chunkSize) + QStringLiteral(" byte"));
}

} // namespace

void AppendColoredText(MainView& view, const QString& text, Bgr colour) {
    view.AppendPaneText(text, colour);
}

void ShowChunksNotShown(MainView& view, PacketCounters& counters) {
    // Held back while the pane still lags. The count is reset only after the notice has been
    // appended.
    if (counters.notShown == 0 || view.PaneBehind()) return;
    AppendColoredText(
        view,
        QStringLiteral("%1 chunks not shown (recorded and counted)").arg(counters.notShown) +
            kLineEnd,
        colours::Teal);
    counters.notShown = 0;
}

ChunkOutcome HandleChunk(const ReceptionContext& c, const QByteArray& chunk,
                         const UtcDateTime& received, bool visible) {
    // Stored first, so the hex view and the address label below all use this chunk.
    c.LastChunk = chunk;
    const qsizetype n = c.LastChunk.size();

    // Counted before recording, so a chunk counts even when it is held back or its write fails.
    AddCounted(c.counters.packets, 1);
    AddCounted(c.counters.bytes, n);

    const EntryLayout layout =
        ChooseLayout(c.view.IsChecked(Control::Check1), visible, c.view.IsChecked(Control::Check3));
    ChunkOutcome outcome;
    // Only recorded chunks are let through.
    outcome.letThrough = layout.recorded;
    if (layout.recorded) {
        outcome.failure = RecordChunk(c.captureFile, received, c.LastChunk);
        // written is true only when the append reported no failure.
        outcome.written = outcome.failure == FailureKind::None;
        if (c.pause == nullptr) {
            // One recording is one write, so a failing disk brings at most one box per chunk.
            ReportFailure(c.view, outcome.failure);
        } else {
            const RecordingPauseStep step =
                c.pause->AfterAppend(outcome.failure, c.captureFile.LastErrorNumber());
            if (step.showMessage) ReportFailure(c.view, outcome.failure);
            // The status callback is optional and is called only when both it and the text are
            // present.
            if (!step.status.isEmpty() && c.status) c.status(step.status);
        }
    }
    // The record is made; the display may leave the entry out while it catches up.
    if (c.view.PaneBehind()) {
        ++c.counters.notShown;
    } else {
        // The notice of skipped chunks is appended before this entry, so the pane stays in arrival
        // order.
        ShowChunksNotShown(c.view, c.counters);
        ShowEntry(c, layout, HexText(BytesOf(c.LastChunk)), received);
    }

    // Updated for every chunk, including those left out of the pane.
    c.view.SetLabelText(Control::Label1, DecodeAddresses(BytesOf(c.LastChunk)));
    ShowCounters(c, n);
    return outcome;
}

} // namespace telmora
