#pragma once

#include "app/PassTable.h"
#include "catalogue/Downlink.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QTabWidget;
class QTableWidget;

namespace telmora {

// The Passes window: on its first tab the next passes of the chosen satellite (named on
// the tab), on the second the passes of every satellite in AOS order. It only shows what it
// is given: the controller computes the passes (SatellitePasses, AllPasses) and calls
// ShowChosen when the choice changes and ShowAll when the element file or the hour does.
class PassesWindow : public QWidget {
    Q_OBJECT
public:
    explicit PassesWindow(QWidget* parent = nullptr);

    // The chosen satellite's passes; rows up at nowUnixS are shown bold.
    void ShowChosen(const QString& satellite, const PassTable& passes, double nowUnixS);
    // Every satellite's passes, already in AOS order.
    void ShowAll(const PassTable& passes, double nowUnixS);
    // The time span the lists cover and the orbit model they come from, above the tabs.
    void ShowSpan(double fromUnixS, double toUnixS, double minElevationDeg,
                  OrbitModelKind model = OrbitModelKind::Plan13);
    // The age of the chosen satellite's elements at nowUnixS, in the header; rows from
    // elements older than maxAgeDays are shown grey and in italics below a warning. Call
    // before ShowChosen and ShowAll.
    void ShowElementAge(const QString& satellite, double epochUnixS, double nowUnixS,
                        double maxAgeDays);

    // Where each row's satellite is heard: the last column, "Downlink", shows it ("437.525 MHz
    // FM", empty when none is known) with where it came from in the tooltip. Call before
    // ShowChosen and ShowAll.
    void SetDownlinks(std::function<Downlink(const QString& satellite, int norad)> downlinkOf) {
        downlinkOf_ = std::move(downlinkOf);
    }

    QTabWidget* Tabs() const { return tabs_; }
    QTableWidget* ChosenTable() const { return chosen_; }
    QTableWidget* AllTable() const { return all_; }
    QLabel* SpanLabel() const { return span_; }
    QLabel* MessageLabel() const { return messages_; }
    QLabel* ElementAgeLabel() const { return age_; }
    QLabel* StaleLabel() const { return staleLine_; }

    static constexpr int ChosenTab = 0;
    static constexpr int AllTab = 1;
    static constexpr int DownlinkColumn = PassColumnCount; // after the pass columns

private:
    // Returns whether a row comes from stale elements.
    bool Fill(QTableWidget* table, const std::vector<PassRow>& rows, double nowUnixS);
    void ShowMessages();
    void ShowStaleLine();

    QTabWidget* tabs_ = nullptr;
    QTableWidget* chosen_ = nullptr;
    QTableWidget* all_ = nullptr;
    QLabel* span_ = nullptr;
    QLabel* messages_ = nullptr;
    QLabel* age_ = nullptr;
    QLabel* staleLine_ = nullptr;
    double maxAgeDays_ = 1e9;
    bool chosenStale_ = false, allStale_ = false;
    QStringList chosenMessages_, allMessages_;
    std::function<Downlink(const QString&, int)> downlinkOf_;
};

// Computes and shows both lists for the station of config from nowUnixS on for days days:
// the convenience the controller calls when the window opens.
void FeedPassesWindow(PassesWindow& window, const SatelliteTable& satellites, int satelliteCount,
                      const StationConfig& config, double minElevationDeg, const QString& chosen,
                      double nowUnixS, double days = 2);

} // namespace telmora
