#pragma once

#include "app/window/InfoWindow.h"
#include "app/window/OutputPane.h"
#include "common/MainView.h"

#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStringListModel;
class QTimer;

namespace telmora {

class AppController;
struct StationOptions;
class Clock;
class Lamp;
class LogWindow;
class PassesWindow;
class ModemAssignmentsWindow;
class ProcessControl;
class TcpSocket;

// The main window "Telmora (QQ0QQ)": a fixed layout of labels, check boxes, the satellite
// list, the output pane and the status lamp. Implements MainView with these widgets and
// forwards the window's events to the AppController that it owns.
class Form1 : public QMainWindow, public MainView {
    Q_OBJECT
public:
    Form1(const Clock& clock, TcpSocket& socket, ProcessControl& processes,
          QWidget* parent = nullptr);
    ~Form1() override;

    AppController& Controller() { return *controller_; }

    // Runs the start-up sequence (the window's Load), then starts Timer1. Returns false when
    // the program must end without showing the window.
    bool Start(const QString& initialSatellite = {});
    // The command-line options that tick or untick the window's boxes.
    void ApplyOptions(const StationOptions& options);

    // A line of the station's own in the window's free space (problems found, states).
    void ShowNotice(const QString& text);
    // The Passes window, opened or brought up to date for the satellite chosen.
    void ShowPassesWindow();
    QLabel* Notice() const { return notice_; }
    // The window "Log" (File menu, or a click on the notice line), made on first use.
    LogWindow* Log();

    // Where message boxes go; by default a modal QMessageBox. Tests record them instead.
    void SetMessageSink(std::function<void(const QString&)> sink);
    // The program has just set up the example station (message says so): Start first asks
    // for the user's station in the "Station" dialog.
    void SetFirstRun(const QString& message) { firstRun_ = message; }
    // The directory taken as the program's own (where conf.ini and sat_app.ini lie).
    void SetApplicationDirectory(const QString& directory) { appDir_ = directory; }

    // The widget of a control, for the window's tests.
    // (The labels that every chunk rewrites are shown at most ten times a second; this shows
    // what waits first.)
    QWidget* Widget(Control control) const;
    QTimer* Timer1() const { return timer1_; }
    // The output pane with everything appended so far laid out.
    QPlainTextEdit* Pane() const;
    // The window with the sat_app.ini tools (File menu), for the window's tests.
    ModemAssignmentsWindow* ModemAssignments() const { return modemPanel_; }
    // The window "Telemetry" (File menu), for the window's tests.
    class TelemetryWindow* Telemetry() const { return telemetryWindow_; }
    // The window "Radio" (File menu), for the window's tests.
    class RadioWindow* Radio() const { return radioWindow_; }

    // MainView
    void SetLabelText(Control label, const QString& text) override;
    void SetLabelBold(Control label, bool bold) override;
    void SetLabelColor(Control label, Bgr colour) override;
    void SetFrameCaption(Control frame, const QString& text) override;
    bool IsChecked(Control box) const override;
    void ClearList(Control list) override;
    void AddListItem(Control list, const QString& text) override;
    void AddListItems(Control list, const QStringList& texts) override;
    int ListCount(Control list) const override;
    QString ListItem(Control list, int index) const override;
    QString SelectedText() const override;
    void SelectByText(const QString& text) override;
    void ClearPane() override;
    void AppendPaneText(const QString& text, Bgr colour) override;
    bool PaneBehind() const override;
    void SetLampColor(Bgr colour) override;
    void ShowMessage(const QString& text) override;
    void YieldToEventLoop() override;
    void ShowInfoWindow() override;
    QString ApplicationDirectory() const override;

    // The pane keeps the last PaneLineLimit lines (the capture file is the record); older
    // ones are dropped once PaneTrimBatch of them have gathered.
    static constexpr int PaneLineLimit = OutputPane::LineLimit;
    static constexpr int PaneTrimBatch = OutputPane::TrimBatch;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildControls();
    QLabel* AddLabel(Control control, const char* name, int left, int top, int width, int height,
                     QWidget* parent = nullptr);
    QCheckBox* AddCheckBox(Control control, const char* name, const QString& caption, bool ticked,
                           int left, int top, int width, int height);
    QLabel* Label(Control control) const;
    QListWidget* List(Control control) const;
    void OnCombo1Activated(int index);
    void ShowNoticeTip();

    std::unique_ptr<AppController> controller_;
    QHash<Control, QWidget*> widgets_;
    void ShowPendingLabels() const;
    mutable QHash<Control, QString> pendingLabels_;
    mutable QTimer labelRefresh_;
    QComboBox* combo1_ = nullptr;
    QStringListModel* comboModel_ = nullptr;
    OutputPane* pane_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    Lamp* shape2_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer* timer1_ = nullptr;
    int comboIndex_ = -1;
    bool messageOpen_ = false;
    bool connectAtStart_ = false;
    bool followAtStart_ = false;
    bool forwardThisRun_ = true;
    QAction* forwardAction_ = nullptr;
    class ForwardingWindow* forwardingWindow_ = nullptr;
    class TelemetryWindow* telemetryWindow_ = nullptr;
    class RadioWindow* radioWindow_ = nullptr;
    QLabel* countdown_ = nullptr;
    QAction* followAction_ = nullptr;
    PassesWindow* passesWindow_ = nullptr;
    LogWindow* logWindow_ = nullptr;
    QString passesShownFor_;
    std::function<void(const QString&)> messageSink_;
    QString appDir_;
    QString firstRun_;
    InfoWindowHost infoWindow_;
    ModemAssignmentsWindow* modemPanel_ = nullptr;
};

} // namespace telmora
