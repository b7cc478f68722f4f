#pragma once

#include <QWidget>

class QAbstractItemModel;
class QLabel;
class QListView;
class QPushButton;

namespace telmora {

// A small window that makes the sat_app.ini tools reachable: the buttons
// "check sat_app.ini file" and "make sat_app.ini file", the check's progress line
// (Label6) and its findings (List2). The main window keeps Label6 and List2 where they
// always were, beyond its visible area; this window shows the same findings (it views
// List2's own entries) and repeats each text given to Label6. Its widgets are named
// PanelCommand1, PanelCommand3, PanelLabel6 and PanelList2, so that the main window's
// own controls keep their names to themselves.
class ModemAssignmentsWindow : public QWidget {
    Q_OBJECT
public:
    // list2 holds the findings; owner is the main window (this one closes with it).
    ModemAssignmentsWindow(QAbstractItemModel* list2, const QString& label6Text, QWidget* owner);

    void SetLabel6Text(const QString& text);
    // Shows the window, or brings it to the front when it is open.
    void ShowAndRaise();

    QLabel* Label6() const { return label6_; }
    QListView* List2() const { return list2_; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command3() const { return command3_; }

signals:
    void command1Clicked();
    void command3Clicked();

private:
    QLabel* label6_ = nullptr;
    QListView* list2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command3_ = nullptr;
};

} // namespace telmora
