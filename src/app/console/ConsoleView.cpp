/*
 * Keeps the headless view's lists in a hash keyed by control. Only the satellite list, Combo1, is
 * kept in satellite order, and only it carries the selection, which is always one of its items.
 */
#include "app/console/ConsoleView.h"

#include "catalogue/SatelliteOrder.h"

#include <QCoreApplication>
#include <algorithm>

namespace telmora {

void ConsoleView::ClearList(Control list) {
    lists_[list].clear();
    if (list == Control::Combo1) selected_.clear();
}

void ConsoleView::AddListItem(Control list, const QString& text) {
    QStringList& items = lists_[list];
    if (list != Control::Combo1) {
        items.append(text);
        return;
    }
    // upper_bound places a new name after any equal ones, so the list stays sorted without a full
    // re-sort.
    const auto at = std::upper_bound(items.begin(), items.end(), text, SatelliteNameLess);
    items.insert(at, text);
}

void ConsoleView::AddListItems(Control list, const QStringList& texts) {
    QStringList& items = lists_[list];
    items += texts;
    if (list == Control::Combo1) items = SortSatelliteNames(items);
}

int ConsoleView::ListCount(Control list) const {
    return static_cast<int>(lists_.value(list).size());
}

QString ConsoleView::ListItem(Control list, int index) const {
    return lists_.value(list).value(index);
}

void ConsoleView::SelectByText(const QString& text) {
    // A text that is not in the list leaves the selection as it was.
    if (lists_.value(Control::Combo1).contains(text)) selected_ = text;
}

void ConsoleView::ShowMessage(const QString& text) {
    if (message) message(text);
}

void ConsoleView::YieldToEventLoop() {
    // Runs the QCoreApplication's pending events, standing in for the window's repaint pause.
    QCoreApplication::processEvents();
}

} // namespace telmora
