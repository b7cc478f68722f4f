/*
 * Gives FakeView its list and selection rules. Combo1 stays sorted by satellite name, other lists
 * keep insertion order, selecting needs an existing Combo1 entry, and every yield is counted
 * before a test hook runs.
 */
#include "FakeView.h"

#include "catalogue/SatelliteOrder.h"

#include <QCoreApplication>
#include <algorithm>

namespace telmora::testing {

void FakeView::AddListItem(Control list, const QString& text) {
    QStringList& items = lists[list];
    if (list == Control::Combo1) {
        // upper_bound puts a new name after any equal ones, so duplicates keep the order they were
        // added in.
        const auto at = std::upper_bound(items.begin(), items.end(), text, SatelliteNameLess);
        items.insert(at, text);
    } else {
        items.append(text);
    }
}

void FakeView::AddListItems(Control list, const QStringList& texts) {
    for (const QString& text : texts)
        AddListItem(list, text);
}

void FakeView::SelectByText(const QString& text) {
    // A text that is not in Combo1 leaves the selection as it was and, in UserChooses, runs no
    // Click.
    if (!lists.value(Control::Combo1).contains(text)) return;
    selected = text;
}

void FakeView::UserChooses(const QString& text) {
    if (!lists.value(Control::Combo1).contains(text)) return;
    selected = text;
    if (onCombo1Click) onCombo1Click();
}

QString FakeView::PaneText() const {
    QString text;
    for (const PaneRun& run : pane)
        text += run.text;
    return text;
}

void FakeView::YieldToEventLoop() {
    ++yields;
    QCoreApplication::processEvents();
    // The hook runs after pending events, so it sees their effects.
    if (onYield) onYield();
}

} // namespace telmora::testing
