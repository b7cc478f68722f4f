/*
 * Keeps the station's event lines. Tell flattens line ends, stamps the line and appends it to a
 * deque that drops its oldest line past keep_. It then calls the listeners in the order they
 * registered. After finds lines by binary search, which holds because sequences only grow along
 * the deque.
 */
#include "common/EventLines.h"

#include <algorithm>

namespace telmora {

EventLines::EventLines(const Clock& clock, int keep)
    : clock_(clock), keep_(static_cast<std::size_t>(std::max(1, keep))) {}

void EventLines::Tell(const QString& text) {
    EventLine line{next_++, UtcNowPrecise(clock_), text};
    for (QChar& c : line.text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    lines_.push_back(line);
    if (lines_.size() > keep_) lines_.pop_front();
    // A listener may add or remove listeners while it runs; it works on a copy.
    const auto listeners = listeners_;
    for (const auto& entry : listeners)
        entry.second(line);
}

int EventLines::Listen(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void EventLines::Unlisten(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& entry) { return entry.first == id; }),
                     listeners_.end());
}

std::vector<EventLine> EventLines::After(quint64 sequence) const {
    std::vector<EventLine> result;
    auto first = std::upper_bound(
        lines_.begin(), lines_.end(), sequence,
        [](quint64 s, const EventLine& line) { return s < line.sequence; });
    result.assign(first, lines_.end());
    return result;
}

} // namespace telmora
