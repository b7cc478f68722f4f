/*
 * Runs a byte-stream state machine. Searching skips to the first FEND, Collecting copies runs of
 * ordinary bytes into frame_, Escape turns FESC TFEND or FESC TFESC back into one byte, and
 * Discarding drops a damaged frame up to the next FEND. Close splits the type byte and hands the
 * frame to the sink. Append enforces kMaxFrameBytes. state_ and frame_ persist between Feed calls,
 * which lets a frame span chunks.
 */
#include "reception/KissDeframer.h"

#include <cstring>

namespace telmora {

namespace {
bool IsSpecial(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return b == kFend || b == kFesc;
}
} // namespace

void KissDeframer::Feed(const char* data, std::size_t size, const FrameSink& sink,
                        const StraySink& stray) {
    std::size_t at = 0;
    while (at < size) {
        const auto byte = static_cast<unsigned char>(data[at]);
        switch (state_) {
        case State::Searching: {
            // memchr finds the whole run before the FEND at once, so the stray sink gets one call
            // per run within this Feed.
            const void* fend = std::memchr(data + at, kFend, size - at);
            const std::size_t end =
                fend ? static_cast<std::size_t>(static_cast<const char*>(fend) - data) : size;
            if (end > at && stray)
                stray(QByteArrayView(data + at, static_cast<qsizetype>(end - at)));
            at = end;
            if (fend) {
                state_ = State::Collecting;
                // Steps over the FEND, which opens the first frame.
                ++at;
            }
            break;
        }
        case State::Collecting: {
            // Ordinary bytes are copied as a run up to the next special byte.
            std::size_t end = at;
            while (end < size && !IsSpecial(data[end]))
                ++end;
            if (end > at) {
                Append(data + at, end - at);
                at = end;
                // at now points at the special byte. The next pass re-reads it into byte and
                // handles it below.
                break;
            }
            if (byte == kFend)
                Close(sink);
            else
                state_ = State::Escape;
            ++at;
            break;
        }
        case State::Escape:
            if (byte == kTfend || byte == kTfesc) {
                // Collecting is set before Append, so an oversize Append that switches to
                // Discarding is not overwritten.
                state_ = State::Collecting;
                Append(static_cast<char>(byte == kTfend ? kFend : kFesc));
            } else {
                ++droppedBadEscape;
                // resize(0) empties the frame but keeps its buffer for the next one.
                frame_.resize(0);
                // A FEND right after FESC still delimits: it opens the next frame.
                state_ = byte == kFend ? State::Collecting : State::Discarding;
            }
            ++at;
            break;
        case State::Discarding: {
            const void* fend = std::memchr(data + at, kFend, size - at);
            // No FEND in the rest of this chunk: all of it is dropped, and Discarding carries over
            // into the next Feed.
            if (!fend) return;
            at = static_cast<std::size_t>(static_cast<const char*>(fend) - data) + 1;
            state_ = State::Collecting;
            break;
        }
        }
    }
}

void KissDeframer::Close(const FrameSink& sink) {
    if (frame_.isEmpty()) return; // back-to-back FENDs
    KissFrame frame;
    const auto type = static_cast<unsigned char>(frame_.front());
    // For example, type byte 0x10 gives port 1 and command 0.
    frame.port = static_cast<quint8>(type >> 4);
    frame.command = static_cast<quint8>(type & 0x0F);
    frame.data = frame_.sliced(1);
    frame_.resize(0); // keeps the buffer for the next frame
    ++framesOut;
    if (sink) sink(std::move(frame));
}

void KissDeframer::Append(char byte) {
    Append(&byte, 1);
}

void KissDeframer::Append(const char* data, std::size_t size) {
    // Checked before appending, so frame_ never exceeds kMaxFrameBytes. For example, 65535 bytes
    // held plus a 2-byte run is 65537, which is over 65536, so the frame is dropped.
    if (frame_.size() + static_cast<qsizetype>(size) > kMaxFrameBytes) {
        ++droppedOversize;
        frame_.clear();
        // Unlike resize(0) in Close, an oversize frame also gives its memory back.
        frame_.squeeze();
        state_ = State::Discarding;
        return;
    }
    frame_.append(data, static_cast<qsizetype>(size));
}

} // namespace telmora
