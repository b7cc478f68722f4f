/*
 * Shows a forwarder's per-URL counts in a read-only five-column table, with a one-line summary of
 * its queue underneath. Follow attaches a forwarder and routes its statsChanged signal into a
 * single-shot timer, so a burst of changes ends in one RefreshFromForwarder call. That call either
 * reads the forwarder's Stats or builds an off snapshot carrying the reason given to Follow.
 * Refresh then rebuilds every row, and QueueText turns the remaining fields into the summary
 * sentence.
 */
#include "app/window/ForwardingWindow.h"

#include "app/window/Look.h"
#include "forwarding/Forwarder.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace telmora {

namespace {

constexpr double kDialogPoints = 8.25;
constexpr int kWidthTwips = 10500;
constexpr int kHeightTwips = 3300;
constexpr int kRefreshMs = 250; // a run of posts changes the figures hundreds of times a second
const QColor kFailingColour(0xC0, 0x00, 0x00);

// One decimal is shown only below 10 MB and only when the size is not a whole number of megabytes:
// 1572864 bytes gives "1.5 MB", 5242880 gives "5 MB" and 104857600 gives "100 MB".
QString Size(qint64 bytes) {
    const double megabytes = bytes / (1024.0 * 1024.0);
    return QString::number(megabytes, 'f', megabytes < 10 && bytes % (1024 * 1024) != 0 ? 1 : 0) +
           QStringLiteral(" MB");
}

// Qt::ItemIsEditable is left out, so cells can be selected but never typed into, in step with the
// table's NoEditTriggers.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

ForwardingWindow::ForwardingWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("ForwardingWindow"));
    setWindowTitle(QStringLiteral("Forwarding"));
    setFont(look::SansFont(kDialogPoints));

    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("ForwardingTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("URL"), QStringLiteral("Delivered"),
                                       QStringLiteral("Queued"), QStringLiteral("Rejected"),
                                       QStringLiteral("Last error")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(UrlColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);

    queueLine_ = new QLabel(this);
    queueLine_->setObjectName(QStringLiteral("ForwardingQueueLine"));
    queueLine_->setWordWrap(true);
    queueLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(queueLine_);
    resize(look::TwipsToPixels(kWidthTwips), look::TwipsToPixels(kHeightTwips));

    // statsChanged starts this timer only when it is idle. The first change of a burst opens a 250
    // ms window and later changes fold into the same refresh, so 300 changes in one second give
    // about four refreshes.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &ForwardingWindow::RefreshFromForwarder);
    // Fills the table and line before any Follow, showing forwarding as off with reasonWhenNone_'s
    // initial text.
    RefreshFromForwarder();
}

void ForwardingWindow::Follow(Forwarder* forwarder, const QString& reasonWhenNone) {
    // Drops every connection from the old forwarder to this window, the statsChanged lambda
    // included, so a forwarder left behind no longer starts the timer.
    if (forwarder_) forwarder_->disconnect(this);
    forwarder_ = forwarder;
    reasonWhenNone_ = reasonWhenNone;
    if (forwarder) {
        connect(forwarder, &Forwarder::statsChanged, this, [this] {
            if (!refreshTimer_.isActive()) refreshTimer_.start();
        });
    }
    RefreshFromForwarder();
}

void ForwardingWindow::RefreshFromForwarder() {
    // forwarder_ is a QPointer, so a forwarder deleted after Follow reads as null here and the
    // window falls back to the off snapshot.
    if (forwarder_) {
        Refresh(forwarder_->Stats());
    } else {
        ForwardingStats off;
        off.offReason = reasonWhenNone_;
        Refresh(off);
    }
}

void ForwardingWindow::Refresh(const ForwardingStats& stats) {
    // Every refresh resizes the rows to the URL count and puts a new item in each cell. The table
    // owns its items, so it frees the replaced cells and any rows cut off by the new count.
    table_->setRowCount(stats.urls.size());
    const Qt::Alignment number = Qt::AlignRight;
    for (int row = 0; row < stats.urls.size(); ++row) {
        const SidsUrlStats& url = stats.urls[row];
        table_->setItem(row, UrlColumn, Cell(url.url, Qt::AlignLeft));
        table_->setItem(row, DeliveredColumn, Cell(QString::number(url.delivered), number));
        table_->setItem(row, QueuedColumn, Cell(QString::number(url.queued), number));
        table_->setItem(row, RejectedColumn, Cell(QString::number(url.rejected), number));
        // The full error also goes into the tooltip, since the stretched last column may cut a
        // long message short.
        QTableWidgetItem* error = Cell(url.lastError, Qt::AlignLeft);
        error->setToolTip(url.lastError);
        // The error of a URL that is failing now stands out; an old one stays for reference.
        if (url.failing) error->setForeground(kFailingColour);
        table_->setItem(row, LastErrorColumn, error);
    }
    queueLine_->setText(QueueText(stats));
}

QString ForwardingWindow::QueueText(const ForwardingStats& stats) {
    if (!stats.enabled) return QStringLiteral("Forwarding is off: ") + stats.offReason;
    QString text =
        QStringLiteral("Queue: %1 of %2").arg(Size(stats.spoolBytes), Size(stats.spoolMaxBytes));
    // Clauses are appended only when their condition holds, in this order. A full queue with 3
    // frames not queued reads "Queue: 100 MB of 100 MB; full: new frames are not queued; 3 frames
    // not queued (the capture files hold them)".
    if (stats.full) text += QStringLiteral("; full: new frames are not queued");
    if (stats.notQueued > 0)
        text += QStringLiteral("; %1 frames not queued (the capture files hold them)")
                    .arg(stats.notQueued);
    if (stats.tornTails > 0)
        text += QStringLiteral("; %1 damaged tail(s) dropped at start").arg(stats.tornTails);
    if (!stats.active)
        text += QStringLiteral(". New frames are not forwarded (\"Forward frames\" is off)");
    return text;
}

void ForwardingWindow::ShowAndRaise() {
    // Refreshing first means a window opened while the timer is pending still shows current
    // figures.
    RefreshFromForwarder();
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace telmora
