#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace telmora {

class Forwarder;
struct ForwardingStats;

// A small window "Forwarding": for each SiDS URL the frames delivered, queued and rejected
// and the last error, and below them the state of the queue. It only shows figures; the
// forwarder it follows does the work.
class ForwardingWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { UrlColumn, DeliveredColumn, QueuedColumn, RejectedColumn, LastErrorColumn };

    explicit ForwardingWindow(QWidget* owner = nullptr);

    // Refreshes from the forwarder's figures whenever they change, at most a few times a
    // second. Without a forwarder (say, forwarding turned off for the run) it shows
    // forwarding as off for reasonWhenNone.
    void Follow(Forwarder* forwarder,
                const QString& reasonWhenNone = QStringLiteral("not started"));
    void Refresh(const ForwardingStats& stats);
    // Shows the window, or brings it to the front when it is open.
    void ShowAndRaise();

    QTableWidget* Table() const { return table_; }
    QLabel* QueueLine() const { return queueLine_; }

    // "Queue: 1.5 MB of 100 MB", the line under the table.
    static QString QueueText(const ForwardingStats& stats);

private:
    void RefreshFromForwarder();

    QTableWidget* table_ = nullptr;
    QLabel* queueLine_ = nullptr;
    QPointer<Forwarder> forwarder_;
    QString reasonWhenNone_ = QStringLiteral("not started");
    QTimer refreshTimer_;
};

} // namespace telmora
