#pragma once

#include "common/MainView.h"

#include <QHash>
#include <QStringList>
#include <functional>

namespace telmora {

// The MainView of the headless station: no window. The boxes are the command-line options,
// the satellite list is kept in the window's order, labels are remembered, the output pane
// is not kept (the station prints one line per frame instead), and a message that the
// window would show in a box goes to the message callback.
class ConsoleView final : public MainView {
public:
    void SetLabelText(Control label, const QString& text) override { labels_[label] = text; }
    void SetLabelBold(Control, bool) override {}
    void SetLabelColor(Control, Bgr) override {}
    void SetFrameCaption(Control frame, const QString& text) override { labels_[frame] = text; }
    bool IsChecked(Control box) const override { return checked_.value(box, false); }
    void SetChecked(Control box, bool ticked) { checked_[box] = ticked; }

    void ClearList(Control list) override;
    void AddListItem(Control list, const QString& text) override;
    void AddListItems(Control list, const QStringList& texts) override;
    int ListCount(Control list) const override;
    QString ListItem(Control list, int index) const override;

    QString SelectedText() const override { return selected_; }
    void SelectByText(const QString& text) override;

    void ClearPane() override {}
    void AppendPaneText(const QString&, Bgr) override {}
    void SetLampColor(Bgr) override {}
    void ShowMessage(const QString& text) override;
    void YieldToEventLoop() override;
    void ShowInfoWindow() override {}
    QString ApplicationDirectory() const override { return configDir_; }
    void SetApplicationDirectory(const QString& dir) { configDir_ = dir; }

    QString LabelText(Control label) const { return labels_.value(label); }
    std::function<void(const QString&)> message;

private:
    QHash<Control, QString> labels_;
    QHash<Control, bool> checked_;
    QHash<Control, QStringList> lists_;
    QString selected_;
    QString configDir_;
};

} // namespace telmora
