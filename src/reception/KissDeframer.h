#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstddef>
#include <functional>

namespace telmora {

// KISS special bytes: a frame runs between two FENDs; FEND and FESC inside a frame are sent
// as FESC TFEND and FESC TFESC.
constexpr unsigned char kFend = 0xC0;
constexpr unsigned char kFesc = 0xDB;
constexpr unsigned char kTfend = 0xDC;
constexpr unsigned char kTfesc = 0xDD;

// One KISS frame as the modem sent it: the type byte split into its port (high nibble) and
// command (low nibble; 0 is a data frame), and the unescaped bytes after the type byte.
struct KissFrame {
    quint8 port = 0;
    quint8 command = 0;
    QByteArray data;

    quint8 TypeByte() const { return static_cast<quint8>(port << 4 | command); }
};

// Cuts a KISS byte stream into frames, one byte at a time, so that frames split over any
// number of chunks, or several in one chunk, come out the same. Every FEND ends the frame
// before it and opens the next one: back-to-back FENDs give no empty frame. Bytes before
// the first FEND belong to no frame. A frame with an invalid escape (FESC followed by
// anything but TFEND or TFESC) or longer than kMaxFrameBytes is dropped up to the next FEND
// and counted.
class KissDeframer {
public:
    using FrameSink = std::function<void(KissFrame&&)>;
    // Receives bytes that belong to no frame, one call per run within one Feed call.
    using StraySink = std::function<void(QByteArrayView)>;

    // The longest frame kept, type byte included, unescaped.
    static constexpr qsizetype kMaxFrameBytes = 64 * 1024;

    void Feed(const char* data, std::size_t size, const FrameSink& sink,
              const StraySink& stray = {});
    void Feed(QByteArrayView bytes, const FrameSink& sink, const StraySink& stray = {}) {
        Feed(bytes.data(), static_cast<std::size_t>(bytes.size()), sink, stray);
    }

    // Unescaped bytes of a frame opened but not yet closed (0 between frames).
    qsizetype PendingBytes() const { return state_ == State::Discarding ? 0 : frame_.size(); }
    // Whether a FEND has been seen yet.
    bool InFrameStream() const { return state_ != State::Searching; }

    quint64 framesOut = 0;
    quint64 droppedBadEscape = 0;
    quint64 droppedOversize = 0;

private:
    enum class State { Searching, Collecting, Escape, Discarding };

    void Close(const FrameSink& sink);
    void Append(char byte);
    void Append(const char* data, std::size_t size);

    State state_ = State::Searching;
    QByteArray frame_; // type byte and data, unescaped
};

} // namespace telmora
