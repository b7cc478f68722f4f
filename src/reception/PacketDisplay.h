#pragma once

#include "common/Colours.h"

#include <QByteArray>
#include <QString>

namespace telmora {

class CaptureFile;
class Clock;
class MainView;
class TcpSocket;
struct PacketCounters;

// What the data handler reads and writes of the program's state.
struct ReceptionContext {
    MainView& view;
    TcpSocket& socket;
    const Clock& clock;
    PacketCounters& counters;
    QByteArray& LastChunk;
    CaptureFile& captureFile;
    const QString& CapturePath;
    double EL; // elevation of the last tracking tick, degrees
};

// Appends text in a colour at the end of the output pane.
void AppendColoredText(MainView& view, const QString& text, Bgr colour);

// The socket's data event: reads all pending bytes as one chunk, counts it, shows it in
// the pane, records it when the visibility filter lets it through, decodes its AX.25
// addresses and refreshes the counter labels. A failed read is ignored altogether.
void HandleDataArrival(const ReceptionContext& context);

} // namespace telmora
