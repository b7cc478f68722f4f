/*
 * Shows each received chunk in the window: as an entry in the output pane, as AX.25 addresses, and
 * in the counter labels. ChooseLayout picks a table of pieces and colours from the visibility
 * filter box, the one-line box and whether the chunk was let through. PieceText renders each
 * piece, and ShowEntry appends them in order. When the pane is behind, the entry is counted
 * instead of shown, and ShowChunksNotShown reports that count once the pane catches up. The
 * address and counter labels are updated for every chunk either way.
 */
#include "app/PaneEntries.h"

#include "common/MainView.h"
#include "common/UtcClock.h"
#include "reception/PacketCounters.h"
#include "reception/PacketFormat.h"

#include <string_view>

namespace telmora {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// The pieces of an entry, in the order they are appended.
enum Piece { T, P, H, A, S, L };

// Each piece is drawn in its own colour, which is how held-back entries come out grey or green.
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

// The full form is: timestamp, packet number, hex dump, ASCII view, then the separator.
constexpr EntryPiece kFull[] = {{T, colours::Black},
                                {P, colours::Black},
                                {H, colours::Black},
                                {A, colours::Teal},
                                {S, colours::LightGrey}};
// The one-line form with separator is used when the filter is off, and the plain one-line form
// when the filter let the chunk through.
constexpr EntryPiece kLineAndSeparator[] = {{L, colours::Black}, {S, colours::LightGrey}};
constexpr EntryPiece kLine[] = {{L, colours::Black}};
constexpr EntryPiece kFullHeldBack[] = {{T, colours::LightGrey},
                                        {P, colours::LightGrey},
                                        {H, colours::LightGrey},
                                        {A, colours::LightGrey},
                                        {S, colours::LightGrey}};
// A held-back chunk in one-line form is shown as a single green line.
constexpr EntryPiece kLineHeldBack[] = {{L, colours::Green}};

// The count is taken from the array's size, so a layout can never run past its table.
template <std::size_t N> constexpr EntryLayout Layout(const EntryPiece (&p)[N], bool recorded) {
    return {p, static_cast<int>(N), recorded};
}

// Filter off: everything is recorded. Filter on: only while the satellite is above the
// horizon; what is held back is shown greyed (or green in the one-line form).
EntryLayout ChooseLayout(bool filter, bool letThrough, bool suppress) {
    // With the filter off, every chunk is marked as recorded. With it on, only let-through chunks
    // are, so filter on, held back and one-line gives kLineHeldBack with recorded false.
    if (!filter) return suppress ? Layout(kLineAndSeparator, true) : Layout(kFull, true);
    if (letThrough) return suppress ? Layout(kLine, true) : Layout(kFull, true);
    return suppress ? Layout(kLineHeldBack, false) : Layout(kFullHeldBack, false);
}

// This is a view over the array's bytes without copying, and it is valid only while the array
// lives.
std::string_view BytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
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
        // The separator is 58 asterisks followed by a blank line.
        return QString(58, QLatin1Char('*')) + kLineEnd + kLineEnd;
    case L:
        return timestamp + QStringLiteral(": Packet number ") + packetNumber + kLineEnd;
    }
    // This is reached only for a value outside the enum, and it yields empty text.
    return {};
}

void ShowEntry(MainView& view, const EntryLayout& layout, const std::string& hexText,
               const ChunkEvent& chunk) {
    const QString packetNumber = QString::number(chunk.packetNumber);
    const QString timestamp = QString::fromLatin1(TimestampText(chunk.received).c_str());
    for (int i = 0; i < layout.count; ++i) {
        const EntryPiece& piece = layout.pieces[i];
        AppendColoredText(view, PieceText(piece.piece, hexText, packetNumber, timestamp),
                          piece.colour);
    }
}

void ShowCounters(MainView& view, const ChunkEvent& chunk) {
    view.SetLabelText(Control::Label3, chunk.capturePath);
    view.SetLabelText(Control::Label4,
                      QStringLiteral("Total Bytes: ") + QString::number(chunk.counters.bytes));
    view.SetLabelText(Control::Label13,
                      QStringLiteral("Packets: ") + QString::number(chunk.counters.packets));
    view.SetLabelText(Control::Label14, QStringLiteral("Packet Size: ") +
                                            QString::number(chunk.bytes.size()) +
                                            QStringLiteral(" byte"));
}

} // namespace

void AppendColoredText(MainView& view, const QString& text, Bgr colour) {
    view.AppendPaneText(text, colour);
}

void PaneEntries::ShowChunksNotShown() {
    // The counter is cleared only once the notice has actually been appended.
    if (notShown_ == 0 || view_.PaneBehind()) return;
    AppendColoredText(
        view_,
        QStringLiteral("%1 chunks not shown (recorded and counted)").arg(notShown_) + kLineEnd,
        colours::Teal);
    notShown_ = 0;
}

void PaneEntries::OnChunk(const ChunkEvent& chunk) {
    // Check1 is the visibility filter and Check3 selects the one-line form.
    const EntryLayout layout = ChooseLayout(view_.IsChecked(Control::Check1), chunk.letThrough,
                                            view_.IsChecked(Control::Check3));
    // The record is made; the display may leave the entry out while it catches up.
    if (view_.PaneBehind()) {
        ++notShown_;
        ++notShownTotal_;
    } else {
        // The notice about skipped chunks goes in before the new entry, so the pane stays in time
        // order.
        ShowChunksNotShown();
        ShowEntry(view_, layout, HexText(BytesOf(chunk.bytes)), chunk);
    }
    // Addresses and counters are updated even when the entry itself was left out.
    view_.SetLabelText(Control::Label1, DecodeAddresses(BytesOf(chunk.bytes)));
    ShowCounters(view_, chunk);
}

} // namespace telmora
