/*
 * Stands in for the main window. Each MainView call is written into public fields that a test can
 * inspect or preset. UserChooses and the two hooks let a test act as the user or step in while the
 * logic waits on the event loop. Behaviour that needs more than storing a value is in
 * FakeView.cpp.
 */
#pragma once

#include "common/MainView.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

namespace telmora::testing {

// A MainView that records what the logic did, for tests without a window.
class FakeView : public MainView {
public:
    // One appended piece of pane text with its colour; PaneText joins the texts and drops the
    // colours.
    struct PaneRun {
        QString text;
        Bgr colour;
    };

    void SetLabelText(Control label, const QString& text) override { labels[label] = text; }
    void SetLabelBold(Control label, bool bold) override { boldLabels[label] = bold; }
    void SetLabelColor(Control label, Bgr colour) override { labelColours[label] = colour; }
    // Captions share the labels map with label texts, so a frame's caption and a label under the
    // same Control key overwrite each other.
    void SetFrameCaption(Control frame, const QString& text) override { labels[frame] = text; }
    bool IsChecked(Control box) const override { return checked.contains(box); }

    void ClearList(Control list) override { lists[list].clear(); }
    void AddListItem(Control list, const QString& text) override;
    void AddListItems(Control list, const QStringList& texts) override;
    int ListCount(Control list) const override {
        return static_cast<int>(lists.value(list).size());
    }
    QString ListItem(Control list, int index) const override {
        // An index out of range gives an empty string, not an error.
        return lists.value(list).value(index);
    }

    // ClearList does not reset this, so a cleared list can still report its old selection.
    QString SelectedText() const override { return selected; }
    void SelectByText(const QString& text) override;
    // The user picks an entry of the satellite list: it is selected, then Combo1's Click runs.
    void UserChooses(const QString& text);

    void ClearPane() override { pane.clear(); }
    void AppendPaneText(const QString& text, Bgr colour) override {
        pane.push_back({text, colour});
    }
    QString PaneText() const;

    void SetLampColor(Bgr colour) override { lamp = colour; }
    void ShowMessage(const QString& text) override { messages.append(text); }
    void YieldToEventLoop() override;
    void ShowInfoWindow() override { ++infoShown; }
    QString ApplicationDirectory() const override { return appDir; }

    // Recorded and settable state.
    QMap<Control, QString> labels;
    QMap<Control, bool> boldLabels;
    QMap<Control, Bgr> labelColours;
    // Check1 starts checked; a test removes it to act as an unchecked box.
    QSet<Control> checked{Control::Check1};
    QMap<Control, QStringList> lists;
    QString selected;
    std::vector<PaneRun> pane;
    // Stays light grey until the logic first sets the lamp.
    Bgr lamp = colours::LightGrey;
    QStringList messages;
    int yields = 0;
    int infoShown = 0;
    QString appDir;

    // Either hook may be left empty; the calls that run them check first.
    std::function<void()> onCombo1Click; // Combo1's Click, run by UserChooses
    std::function<void()> onYield;       // runs inside YieldToEventLoop
};

} // namespace telmora::testing
