#pragma once

#include "common/Colours.h"
#include "common/Failure.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace telmora {

class CaptureFile;
class MainView;
class RecordingPause;
struct PacketCounters;
struct UtcDateTime;

// What the data handler reads and writes of the program's state.
struct ReceptionContext {
    MainView& view;
    PacketCounters& counters;
    QByteArray& LastChunk;
    CaptureFile& captureFile;
    const QString& CapturePath;
    // Tells a full disk once and notices when recording resumes; without it every failed
    // recording shows its box.
    RecordingPause* pause = nullptr;
    // Receives the pause's status texts ("not recording: ...", "recording resumed").
    std::function<void(const QString&)> status = {};
};

// Appends text in a colour at the end of the output pane.
void AppendColoredText(MainView& view, const QString& text, Bgr colour);

// What became of a chunk: let through by the visibility filter, and written to the file.
struct ChunkOutcome {
    bool letThrough = false;
    bool written = false;
    FailureKind failure = FailureKind::None;
};

// Shows "N chunks not shown" for the chunks that a pane which fell behind left out, once
// it can show entries again.
void ShowChunksNotShown(MainView& view, PacketCounters& counters);

// One chunk of received bytes, read from the clock once when it arrived: that reading
// stamps its capture record and its pane entry alike. visible: the satellite was above the
// horizon at the last tracking tick. Counts the chunk, records it when the visibility
// filter lets it through (before anything is shown, so recording never waits for the
// display), shows it in the pane, decodes its AX.25 addresses and refreshes the counter
// labels.
ChunkOutcome HandleChunk(const ReceptionContext& context, const QByteArray& chunk,
                         const UtcDateTime& received, bool visible);

} // namespace telmora
