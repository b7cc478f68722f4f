/*
 * Builds the Passes window and fills it only from the PassRow lists it is handed: three header
 * labels, two read-only tables in tabs, and a message label below them. ShowElementAge stores the
 * age limit that Fill uses to grey rows. Each Show call then refills one table, keeps that tab's
 * stale flag and messages, and redraws the shared message and stale-warning labels from both tabs.
 * FeedPassesWindow computes the span, the chosen satellite's passes and all passes, and calls the
 * window in that order.
 */
#include "app/window/PassesWindow.h"

#include "app/window/Look.h"
#include "catalogue/Transmitters.h"

#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace telmora {

namespace {

// Point size shared by the window and both tables.
constexpr double kPoints = 8.25;

// A read-only table with the pass columns.
QTableWidget* MakeTable(QWidget* parent, const QString& name, bool withSatellite) {
    // The pass columns that PassRowCells fills, plus one Downlink column at index PassColumnCount
    // (DownlinkColumn).
    auto* table = new QTableWidget(0, PassColumnCount + 1, parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(PassColumnTitles() << QStringLiteral("Downlink"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With sorting on, setItem could move a row while Fill is still writing its cells; off, the
    // rows stay in the order given (AOS order on the all tab).
    table->setSortingEnabled(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    // The chosen satellite's tab names it once, on the tab.
    table->setColumnHidden(SatelliteColumn, !withSatellite);
    table->setColumnHidden(NoradColumn, !withSatellite);
    table->setFont(look::SansFont(kPoints));
    // Row height is the table font's line height plus 6 pixels of padding.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

// Both ends count: a pass with aos 1000 and los 1600 is up at 1000 and at 1600.
bool UpAt(const Pass& p, double nowUnixS) {
    return p.aos <= nowUnixS && nowUnixS <= p.los;
}

} // namespace

PassesWindow::PassesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Passes"));
    setWindowTitle(QStringLiteral("Passes"));
    setWindowIcon(QIcon(look::AppIcon(64)));
    setFont(look::SansFont(kPoints));
    resize(860, 420);

    auto* layout = new QVBoxLayout(this);
    span_ = new QLabel(this);
    span_->setObjectName(QStringLiteral("Span"));
    layout->addWidget(span_);
    age_ = new QLabel(this);
    age_->setObjectName(QStringLiteral("ElementAge"));
    age_->setTextFormat(Qt::PlainText);
    layout->addWidget(age_);
    staleLine_ = new QLabel(this);
    staleLine_->setObjectName(QStringLiteral("StaleElements"));
    staleLine_->setTextFormat(Qt::PlainText);
    staleLine_->setWordWrap(true);
    staleLine_->setFont(look::SansFont(kPoints, true));
    look::SetTextColour(staleLine_, colours::Red);
    staleLine_->hide();
    layout->addWidget(staleLine_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Tabs"));
    chosen_ = MakeTable(tabs_, QStringLiteral("ChosenPasses"), false);
    all_ = MakeTable(tabs_, QStringLiteral("AllPasses"), true);
    tabs_->addTab(chosen_, QStringLiteral("Chosen satellite"));
    tabs_->addTab(all_, QStringLiteral("All satellites"));
    layout->addWidget(tabs_, 1);

    messages_ = new QLabel(this);
    messages_->setObjectName(QStringLiteral("Messages"));
    messages_->setWordWrap(true);
    look::SetTextColour(messages_, colours::Red);
    messages_->hide();
    layout->addWidget(messages_);
}

bool PassesWindow::Fill(QTableWidget* table, const std::vector<PassRow>& rows, double nowUnixS) {
    // Going to zero rows first deletes every old item, so the new rows start empty and nothing
    // from the previous fill remains.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(rows.size()));
    QFont bold = table->font();
    bold.setBold(true);
    QFont italic = table->font();
    italic.setItalic(true);
    bool anyStale = false;
    // Keyed by satellite name only, so the norad passed is the one on that name's first row.
    QHash<QString, Downlink> downlinks; // one look-up per satellite
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const PassRow& row = rows[static_cast<std::size_t>(r)];
        QStringList cells = PassRowCells(row);
        QString downlinkTip;
        // With no callback set, the Downlink column gets an empty cell and no tooltip.
        if (downlinkOf_) {
            auto found = downlinks.find(row.satellite);
            if (found == downlinks.end())
                found = downlinks.insert(row.satellite, downlinkOf_(row.satellite, row.norad));
            cells << DownlinkText(*found);
            // The tooltip is the source when a downlink was found and the reason when it was not.
            downlinkTip = found->found ? found->source : found->why;
        } else {
            cells << QString();
        }
        const bool up = UpAt(row.pass, nowUnixS);
        // A pass from stale elements is a guess: grey and slanted, never looking like a
        // prediction.
        const bool stale =
            ElementsStale(ElementAgeDays(row.epochUnixS, nowUnixS), maxAgeDays_);
        anyStale = anyStale || stale;
        // The loop runs through DownlinkColumn inclusive, so cells must hold PassColumnCount + 1
        // texts.
        for (int c = 0; c <= DownlinkColumn; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == DownlinkColumn) item->setToolTip(downlinkTip);
            item->setTextAlignment(
                Qt::AlignVCenter |
                (c < PassColumnCount && PassColumnIsNumber(c) ? Qt::AlignRight : Qt::AlignLeft));
            // Stale rows are italic (bold and italic when up) and grey. Their age tooltip also
            // replaces the downlink tooltip on the Downlink cell.
            if (stale) {
                QFont font = up ? bold : italic;
                font.setItalic(true);
                item->setFont(font);
                item->setForeground(look::ToQColor(colours::Grey));
                item->setToolTip(QStringLiteral("elements %1 old")
                                     .arg(ElementAgeText(ElementAgeDays(row.epochUnixS, nowUnixS))));
            } else if (up) {
                item->setFont(bold);
                item->setForeground(look::ToQColor(colours::DarkGreen));
            }
            table->setItem(r, c, item);
        }
    }
    return anyStale;
}

void PassesWindow::ShowElementAge(const QString& satellite, double epochUnixS, double nowUnixS,
                                  double maxAgeDays) {
    // Stored even when no satellite is given, because the limit applies to both tables.
    maxAgeDays_ = maxAgeDays;
    // An empty name or an epoch of zero or less (FeedPassesWindow passes 0 when the satellite is
    // not found) leaves the age line blank.
    if (satellite.isEmpty() || epochUnixS <= 0) {
        age_->clear();
        return;
    }
    const double age = ElementAgeDays(epochUnixS, nowUnixS);
    // The limit is printed with up to six significant digits, e.g. 14 gives "14" and 2.5 gives
    // "2.5".
    age_->setText(QStringLiteral("Elements of %1: epoch %2 UTC, %3 old%4")
                      .arg(satellite, UtcSecondText(epochUnixS).left(16), ElementAgeText(age),
                           ElementsStale(age, maxAgeDays)
                               ? QStringLiteral(" (older than %1 days)")
                                     .arg(QString::number(maxAgeDays, 'g', 6))
                               : QString()));
}

void PassesWindow::ShowStaleLine() {
    // The warning stays up while either tab has a stale row; each Show call updates only its own
    // flag.
    const bool stale = chosenStale_ || allStale_;
    staleLine_->setText(stale ? StaleElementsWarning(maxAgeDays_) +
                                    QStringLiteral(" Their rows are grey and in italics.")
                              : QString());
    staleLine_->setVisible(stale);
}

void PassesWindow::ShowChosen(const QString& satellite, const PassTable& passes, double nowUnixS) {
    // An empty name puts back the default tab title.
    tabs_->setTabText(ChosenTab,
                      satellite.isEmpty() ? QStringLiteral("Chosen satellite") : satellite);
    chosenStale_ = Fill(chosen_, passes.rows, nowUnixS);
    chosenMessages_ = passes.messages;
    ShowMessages();
    ShowStaleLine();
}

void PassesWindow::ShowAll(const PassTable& passes, double nowUnixS) {
    allStale_ = Fill(all_, passes.rows, nowUnixS);
    allMessages_ = passes.messages;
    ShowMessages();
    ShowStaleLine();
}

void PassesWindow::ShowSpan(double fromUnixS, double toUnixS, double minElevationDeg,
                            OrbitModelKind model) {
    span_->setText(QStringLiteral("Passes above %1° from %2 to %3 UTC (orbit model: %4)")
                       .arg(QString::number(minElevationDeg, 'f', 1), UtcSecondText(fromUnixS),
                            UtcSecondText(toUnixS),
                            model == OrbitModelKind::Sgp4 ? QStringLiteral("SGP4")
                                                          : QStringLiteral("Plan 13")));
}

void PassesWindow::ShowMessages() {
    // Chosen-tab messages come first, and all-tab messages are added only when not already
    // present: ["a"] and ["a","b"] give "a\nb". The label is hidden when there are none.
    QStringList all = chosenMessages_;
    for (const QString& m : allMessages_)
        if (!all.contains(m)) all.append(m);
    messages_->setText(all.join(QLatin1Char('\n')));
    messages_->setVisible(!all.isEmpty());
}

void FeedPassesWindow(PassesWindow& window, const SatelliteTable& satellites, int satelliteCount,
                      const StationConfig& config, double minElevationDeg, const QString& chosen,
                      double nowUnixS, double days) {
    const Observer observer = ObserverOf(config, minElevationDeg);
    // Days become seconds: the default 2 days adds 172800 s.
    const double to = nowUnixS + days * 86400;
    window.ShowSpan(nowUnixS, to, minElevationDeg, observer.model);
    // Only an index above zero counts as found here; otherwise the age line is cleared and the
    // chosen tab gets an empty PassTable.
    const int index = FindSatellite(satellites, satelliteCount, chosen);
    // ShowElementAge must come before ShowChosen and ShowAll so that Fill already sees the new age
    // limit.
    window.ShowElementAge(chosen, index > 0 ? ElementEpochUnixS(satellites[index].Epoch) : 0,
                          nowUnixS, config.MAX_ELEMENT_AGE_D);
    window.ShowChosen(chosen,
                      index > 0 ? SatellitePasses(satellites, index, observer, nowUnixS, to)
                                : PassTable{},
                      nowUnixS);
    window.ShowAll(AllPasses(satellites, satelliteCount, observer, nowUnixS, to), nowUnixS);
}

} // namespace telmora
