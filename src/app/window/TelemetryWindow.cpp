/*
 * Shows decoded telemetry: a satellite combo, a table of each field's latest value with its min
 * and max, and a chart of the fields selected in the table. Refresh picks the satellite to show,
 * rebuilds the combo only when its list changed, updates table cells in place and redraws the
 * chart. It runs on a 500 ms timer while the window is visible and when the user picks a
 * satellite. Selecting rows calls ChartSelection, which hands the chosen names to TelemetryChart.
 * Its paintEvent reads each field's history from the TelemetryService on every paint and scales
 * all series to one shared time and value range.
 */
#include "app/window/TelemetryWindow.h"

#include "app/AppState.h"
#include "app/TelemetryService.h"
#include "telemetry/TelemetryText.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace telmora {

namespace {

constexpr int kRefreshMs = 500;
// Six series colours, reused in order by field index.
const QColor kSeriesColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                 QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                 QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b)};

// Zero-padded to two digits: 9, 5 and 3 give "09:05:03".
QString TimeOfDay(const UtcDateTime& t) {
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}

} // namespace

TelemetryChart::TelemetryChart(const TelemetryService& telemetry, QWidget* parent)
    : QWidget(parent), telemetry_(telemetry) {
    setMinimumHeight(180);
    setObjectName(QStringLiteral("TelemetryChart"));
}

// Only stores the choice and schedules a repaint; the data is read in paintEvent.
void TelemetryChart::Show(const QString& satellite, const QStringList& fields) {
    satellite_ = satellite;
    fields_ = fields;
    update();
}

void TelemetryChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The margins leave 70 px on the left for value labels and 42 px below for the times and
    // legend.
    const QRect plot = rect().adjusted(70, 12, -12, -42);
    p.setPen(Qt::gray);
    p.drawRect(plot);
    if (fields_.isEmpty()) {
        p.setPen(Qt::darkGray);
        p.drawText(plot, Qt::AlignCenter,
                   QStringLiteral("Choose fields in the table to chart them"));
        return;
    }
    // The range covers every point of every shown field. When no field has a point the start
    // values stay crossed (t0 > t1), and only the empty frame is drawn.
    qint64 t0 = std::numeric_limits<qint64>::max(), t1 = std::numeric_limits<qint64>::min();
    double v0 = std::numeric_limits<double>::max(), v1 = std::numeric_limits<double>::lowest();
    for (const QString& field : fields_) {
        const FieldHistory* h = telemetry_.History(satellite_, field);
        if (!h) continue;
        for (const auto& [ms, value] : h->points) {
            t0 = std::min(t0, ms);
            t1 = std::max(t1, ms);
            v0 = std::min(v0, value);
            v1 = std::max(v1, value);
        }
    }
    if (t0 > t1) return;
    // A single instant is widened by one second on each side, and one repeated value by 1 unit, so
    // neither scale divides by zero.
    if (t1 == t0) {
        t0 -= 1000;
        t1 += 1000;
    }
    if (v1 == v0) {
        v0 -= 1;
        v1 += 1;
    }
    // t0 maps to the plot's left edge and t1 to its right: with width 600, t0 0 and t1 60000, a
    // point at 30000 ms lands at left + 300.
    const auto x = [&](qint64 ms) {
        return plot.left() + (ms - t0) * double(plot.width()) / double(t1 - t0);
    };
    // The y axis is flipped: v0 sits at the plot's bottom and v1 at its top.
    const auto y = [&](double v) { return plot.bottom() - (v - v0) * plot.height() / (v1 - v0); };

    p.setPen(Qt::black);
    // Five value labels, at 0, ¼, ½, ¾ and all of the range.
    for (int i = 0; i <= 4; ++i) {
        const double v = v0 + (v1 - v0) * i / 4;
        p.drawText(QRect(0, int(y(v)) - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   TelemetryWindow::Rounded(v));
    }
    const auto timeText = [](qint64 ms) {
        // Seconds into the UTC day, and the second modulo keeps negative times in range: -1000 ms
        // gives -1 s, then 86399, which is "23:59:59".
        const qint64 s = ((ms / 1000) % 86400 + 86400) % 86400;
        return QStringLiteral("%1:%2:%3 UTC")
            .arg(s / 3600, 2, 10, QLatin1Char('0'))
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    p.drawText(QRect(plot.left(), plot.bottom() + 2, 120, 16), Qt::AlignLeft, timeText(t0));
    p.drawText(QRect(plot.right() - 120, plot.bottom() + 2, 120, 16), Qt::AlignRight, timeText(t1));

    p.setRenderHint(QPainter::Antialiasing);
    int legendX = plot.left();
    for (int i = 0; i < fields_.size(); ++i) {
        const QColor colour = kSeriesColours[i % std::size(kSeriesColours)];
        const FieldHistory* h = telemetry_.History(satellite_, fields_[i]);
        p.setPen(QPen(colour, 2));
        // A field with no history or no points still gets its legend entry.
        if (h && !h->points.empty()) {
            QPainterPath path;
            path.moveTo(x(h->points.front().first), y(h->points.front().second));
            for (const auto& [ms, value] : h->points)
                path.lineTo(x(ms), y(value));
            p.drawPath(path);
            for (const auto& [ms, value] : h->points)
                p.drawEllipse(QPointF(x(ms), y(value)), 2, 2);
        }
        const QString label = fields_[i] + (h && !h->latest.unit.isEmpty()
                                                ? QStringLiteral(" (%1)").arg(h->latest.unit)
                                                : QString());
        p.drawLine(legendX, plot.bottom() + 28, legendX + 16, plot.bottom() + 28);
        p.setPen(Qt::black);
        p.drawText(legendX + 20, plot.bottom() + 33, label);
        // The next legend entry starts 30 px plus the label's width further right: 16 px of line,
        // 4 px gap, the text, then 10 px of space.
        legendX += 30 + p.fontMetrics().horizontalAdvance(label);
    }
}

TelemetryWindow::TelemetryWindow(const TelemetryService& telemetry, const AppState& state,
                                 QWidget* owner)
    : QWidget(owner, Qt::Window), telemetry_(telemetry), state_(state) {
    setObjectName(QStringLiteral("TelemetryWindow"));
    setWindowTitle(QStringLiteral("Telemetry"));
    resize(760, 620);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    satellites_ = new QComboBox(this);
    satellites_->setObjectName(QStringLiteral("TelemetrySatellite"));
    satellites_->setMinimumWidth(180);
    summary_ = new QLabel(this);
    top->addWidget(new QLabel(QStringLiteral("Satellite:"), this));
    top->addWidget(satellites_);
    top->addWidget(summary_, 1);
    layout->addLayout(top);

    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("TelemetryTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"),
                                       QStringLiteral("Unit"), QStringLiteral("Time (UTC)"),
                                       QStringLiteral("Min"), QStringLiteral("Max")});
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    chart_ = new TelemetryChart(telemetry_, this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(chart_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    connect(table_, &QTableWidget::itemSelectionChanged, this, &TelemetryWindow::ChartSelection);
    // activated fires only for a user's choice, so the setCurrentText call in Refresh does not
    // trigger it again.
    connect(satellites_, &QComboBox::activated, this, [this] { Refresh(); });
    refreshTimer_.setInterval(kRefreshMs);
    // While the window is hidden the timer keeps ticking but nothing is refreshed.
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (isVisible()) Refresh();
    });
}

void TelemetryWindow::ShowAndRaise() {
    Refresh();
    show();
    raise();
    activateWindow();
    refreshTimer_.start();
}

QString TelemetryWindow::Rounded(double value) {
    // Six significant digits: 3.14159265 gives "3.14159" and 1234567 gives "1.23457e+06".
    return QString::number(value, 'g', 6);
}

// The combo's current text wins while the service still lists that satellite. Next comes a
// description matching the chosen satellite by catalogue number (when it is nonzero) or by name.
// After that the first listed satellite, or an empty string when there is none.
QString TelemetryWindow::ShownSatellite() const {
    const QStringList names = telemetry_.Satellites();
    if (satellites_->currentIndex() >= 0 && names.contains(satellites_->currentText()))
        return satellites_->currentText();
    for (const auto& d : telemetry_.Descriptions()) {
        const bool chosen = (state_.chosen.catalogueNumber != 0 &&
                             d.match.catalogueNumber == state_.chosen.catalogueNumber) ||
                            d.satellite == state_.chosen.name;
        if (chosen) return d.satellite;
    }
    return names.value(0);
}

void TelemetryWindow::Refresh() {
    const QString satellite = ShownSatellite();
    const QStringList names = telemetry_.Satellites();
    QStringList items;
    for (int i = 0; i < satellites_->count(); ++i)
        items << satellites_->itemText(i);
    QStringList wanted = names;
    // A satellite found through a description but not in the service's list goes first, so the
    // combo can show it.
    if (!satellite.isEmpty() && !wanted.contains(satellite)) wanted.prepend(satellite);
    // Rebuilding only on a change avoids clearing an unchanged combo on every tick.
    if (items != wanted) {
        satellites_->clear();
        satellites_->addItems(wanted);
    }
    satellites_->setCurrentText(satellite);

    const QStringList fields = telemetry_.Fields(satellite);
    summary_->setText(QStringLiteral("%1 frames decoded, %2 not decoded")
                          .arg(telemetry_.Decoded())
                          .arg(telemetry_.Failed()));
    // Existing rows and their items are reused; only the row count is adjusted.
    if (table_->rowCount() != fields.size()) table_->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const FieldHistory* h = telemetry_.History(satellite, fields[row]);
        const TelemetryValue& v = h->latest;
        // Creates a missing item, sets the text only when it differs, paints error cells red, and
        // right-aligns every column but the name.
        const auto set = [&](int column, const QString& text, bool error = false) {
            QTableWidgetItem* item = table_->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(row, column, item);
            }
            if (item->text() != text) item->setText(text);
            item->setForeground(error ? QBrush(Qt::red) : QBrush());
            if (column != NameColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        };
        set(NameColumn, fields[row]);
        // Text values and numbers that carry their own text show that text, and other numbers are
        // rounded to six significant digits. An error value ends up as "error (raw …)" in red.
        QString value = v.error                             ? ValueText(v)
                        : (!v.numeric || !v.text.isEmpty()) ? v.text
                                                            : Rounded(v.value);
        if (v.error) value = QStringLiteral("error (raw %1)").arg(v.raw);
        set(ValueColumn, value, v.error);
        set(UnitColumn, v.unit);
        set(TimeColumn, TimeOfDay(h->time));
        set(MinColumn, h->seenNumber ? Rounded(h->min) : QString());
        set(MaxColumn, h->seenNumber ? Rounded(h->max) : QString());
    }
    // The chart keeps its own field list but gets the current satellite, and it repaints so new
    // points appear.
    chart_->Show(satellite, chart_->Fields());
}

void TelemetryWindow::ChartSelection() {
    QStringList fields;
    // One index per selected row; its name cell gives the field's name.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows(NameColumn))
        fields << table_->item(index.row(), NameColumn)->text();
    chart_->Show(ShownSatellite(), fields);
}

} // namespace telmora
