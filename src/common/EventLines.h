#pragma once

#include "common/UtcClock.h"

#include <QString>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <vector>

namespace telmora {

// One thing the station tells its user.
struct EventLine {
    quint64 sequence = 0; // 1, 2, 3 ... never reused within a run
    UtcDateTime time;     // when it was told
    QString text;         // one line, without a line end
};

// The one stream of event lines of the station: services tell, front-ends listen. The
// headless station prints every line, the window's Log shows them, the web page streams
// them. The last few thousand are kept for a listener that comes late.
class EventLines {
public:
    using Listener = std::function<void(const EventLine&)>;

    explicit EventLines(const Clock& clock, int keep = 5000);

    // Stamps the line with the clock, keeps it and hands it to every listener. Line ends in
    // the text become blanks, so that one event is always one line.
    void Tell(const QString& text);

    // Returns an id for Unlisten.
    int Listen(Listener listener);
    void Unlisten(int id);

    // The kept lines told after the given sequence number, oldest first.
    std::vector<EventLine> After(quint64 sequence) const;
    quint64 LastSequence() const { return next_ - 1; }

private:
    const Clock& clock_;
    std::size_t keep_;
    quint64 next_ = 1;
    std::deque<EventLine> lines_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

} // namespace telmora
