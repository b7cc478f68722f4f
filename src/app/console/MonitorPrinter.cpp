/*
 * Turns reception's frame events into monitor lines. A chunk's lines collect in pending_ and go to
 * the write callback in one piece when the chunk ends, so a chunk without frames writes nothing.
 */
#include "app/console/MonitorPrinter.h"

#include "common/UtcClock.h"
#include "reception/MonitorLine.h"

namespace telmora {

QByteArray MonitorPrinter::Line(const FrameEvent& event) {
    const ChunkEvent& chunk = event.chunk;
    QByteArray line = QByteArray::fromStdString(TimestampText(chunk.received));
    line += " UTC #";
    line += QByteArray::number(chunk.packetNumber);
    line += ' ';
    line += MonitorBytes(event.frame);
    // A frame that was not recorded carries the pipeline's reason in parentheses.
    if (chunk.written) {
        line += " (recorded)";
    } else {
        line += " (not recorded: ";
        line += chunk.notRecordedWhy.toUtf8();
        line += ')';
    }
    return line;
}

void MonitorPrinter::OnFrame(const FrameEvent& event) {
    pending_ += Line(event);
    pending_ += '\n';
}

void MonitorPrinter::OnChunkEnd(const ChunkEvent&) {
    if (pending_.isEmpty()) return;
    // Cleared after the write, so each chunk's lines are written once.
    write_(pending_);
    pending_.clear();
}

} // namespace telmora
