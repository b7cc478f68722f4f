/*
 * The main window of the station program: a fixed-size layout of labels, check boxes, the
 * satellite combo, an output pane and a lamp, which carries out the MainView calls of the
 * AppController it owns. The constructor builds the menu and controls, then hooks the controller's
 * callbacks to the notice line. The caller then runs ApplyOptions and Start; Start loads the
 * station and only then starts Timer1, which drives the controller once a second. Every widget
 * that MainView reaches is registered in widgets_ under its Control. Writes to the busy chunk
 * labels are gathered in pendingLabels_ and shown by a 100 ms single-shot timer. The Passes and
 * Log windows are made on first use.
 */
#include "app/window/Form1.h"

#include "app/AppController.h"
#include "app/CommandLine.h"
#include "app/window/ForwardingWindow.h"
#include "app/window/TelemetryWindow.h"
#include "app/window/RadioWindow.h"
#include "app/window/Lamp.h"
#include "app/window/LogWindow.h"
#include "app/window/Look.h"
#include "app/window/ModemAssignmentsWindow.h"
#include "app/window/OutputPane.h"
#include "app/window/PassesWindow.h"
#include "app/window/StationDialog.h"
#include "catalogue/ElementUpdate.h"
#include "catalogue/SatelliteOrder.h"
#include "config/StationConfigReader.h"
#include "forwarding/Forwarder.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telmora {

using look::Place;

namespace {
// The client area's size in twips; the constructor turns these into pixels with
// look::TwipsToPixels.
constexpr int kClientWidthTwips = 11055;
constexpr int kClientHeightTwips = 5880;
// Point size of the sans and mono fonts used by most controls.
constexpr double kDialogPoints = 8.25;

// The notice line: a click on it opens the Log with the whole story.
class NoticeLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Left empty, a click does nothing but QLabel's own handling.
    std::function<void()> clicked;

protected:
    // The base handler runs first so QLabel keeps its own release handling, then the callback.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (clicked) clicked();
    }
};
} // namespace

// The window flags offer minimise and close but no maximise, to match the fixed size set below.
// BuildMenu's actions use windows that BuildControls creates, which is fine because none can fire
// before the constructor has returned.
Form1::Form1(const Clock& clock, TcpSocket& socket, ProcessControl& processes, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      controller_(std::make_unique<AppController>(*this, clock, socket, processes)),
      appDir_(QCoreApplication::applicationDirPath()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Telmora (QQ0QQ)"));
    setWindowIcon(QIcon(look::AppIcon(64)));
    setFont(look::SansFont(kDialogPoints));
    BuildMenu();
    BuildControls();

    // Fixed size: the client area plus the menu bar.
    const int width = look::TwipsToPixels(kClientWidthTwips);
    // setFixedSize covers the whole window, so the menu bar's height is added to the client
    // height.
    const int height = look::TwipsToPixels(kClientHeightTwips) + menuBar()->sizeHint().height();
    setFixedSize(width, height);
    // With no primary screen the window keeps Qt's default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres on the usable area: for a centre at (960, 520) and a 700×400 window, the
        // top-left lands at (610, 320).
        move(area.center() - QPoint(width / 2, height / 2));
    }

    // What the station tells goes to the terminal the window was started from as well.
    controller_->Events().Listen([](const EventLine& line) {
        // qPrintable gives a local 8-bit copy for printf's %s.
        std::fprintf(stderr, "telmora: %s\n", qPrintable(line.text));
    });
    // These three callbacks send their texts to the notice line, each replacing the last.
    controller_->Tracking().followSwitched = [this](const QString& text) { ShowNotice(text); };
    controller_->Reception().recordingStatus = [this](const QString& text) { ShowNotice(text); };
    controller_->Satellites().problem = [this](const QString& text) { ShowNotice(text); };
    controller_->Elements().updated = [this](const ElementUpdateSummary& summary) {
        // The line that matters most first: a source that failed, else the counts.
        QString text = SummaryLines(summary).value(0);
        for (const UrlOutcome& url : summary.urls)
            if (!url.Succeeded())
                text = QStringLiteral("elements: %1 failed: %2").arg(url.url, url.detail);
        if (!summary.transmitters.url.isEmpty() && !summary.transmitters.Succeeded())
            text = QStringLiteral("transmitters: %1 failed: %2")
                       .arg(summary.transmitters.url, summary.transmitters.detail);
        ShowNotice(text);
        // The downlinks may have changed with the list.
        if (passesWindow_ != nullptr && passesWindow_->isVisible()) ShowPassesWindow();
    };

    // A single-shot timer that flushes the waiting chunk labels 100 ms after the first write is
    // queued.
    labelRefresh_.setSingleShot(true);
    labelRefresh_.setInterval(100);
    connect(&labelRefresh_, &QTimer::timeout, this, [this] { ShowPendingLabels(); });

    // Parented to the window, so Qt deletes it. It is created here but started only at the end of
    // Start.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(1000);
    // Each tick runs the controller's Timer1, the countdown and the notice tip, whose element age
    // changes over time. It also re-feeds an open Passes window when the chosen satellite differs
    // from the one it was last fed for.
    connect(timer1_, &QTimer::timeout, this, [this] {
        controller_->Timer1();
        countdown_->setText(controller_->PassCountdown());
        ShowNoticeTip();
        if (passesWindow_ != nullptr && passesWindow_->isVisible() &&
            passesShownFor_ != controller_->State().chosen.name)
            ShowPassesWindow();
    });
}

// controller_ is destroyed after this body, but the window's children are deleted later still, by
// the QWidget base. Deleting the Log here removes it while the controller is still alive; if it
// was never made the pointer is null and the delete does nothing.
Form1::~Form1() {
    // The Log listens to the controller's lines: it goes first.
    delete logWindow_;
}

// Builds the File menu plus the top-level Passes and Info actions. Every handler captures this and
// forwards to the controller or to a child window.
void Form1::BuildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    // The sat_app.ini tools, whose buttons lie in the hidden strip: each item runs the
    // button's handler and shows the window with the check's progress and findings.
    QAction* check = file->addAction(QStringLiteral("check sat_app.ini file"));
    check->setObjectName(QStringLiteral("MnuCheckSatApp"));
    // The tools window is shown before the handler runs, so its progress is visible while the
    // check works.
    connect(check, &QAction::triggered, this, [this] {
        modemPanel_->ShowAndRaise();
        controller_->Command1Click();
    });
    QAction* make = file->addAction(QStringLiteral("make sat_app.ini file"));
    make->setObjectName(QStringLiteral("MnuMakeSatApp"));
    connect(make, &QAction::triggered, this, [this] {
        modemPanel_->ShowAndRaise();
        controller_->Command3Click();
    });
    file->addSeparator();
    QAction* forwarding = file->addAction(QStringLiteral("Forwarding"));
    forwarding->setObjectName(QStringLiteral("MnuForwarding"));
    connect(forwarding, &QAction::triggered, this, [this] { forwardingWindow_->ShowAndRaise(); });
    QAction* telemetry = file->addAction(QStringLiteral("Telemetry"));
    telemetry->setObjectName(QStringLiteral("MnuTelemetry"));
    connect(telemetry, &QAction::triggered, this, [this] { telemetryWindow_->ShowAndRaise(); });
    QAction* radio = file->addAction(QStringLiteral("Radio"));
    radio->setObjectName(QStringLiteral("MnuRadio"));
    connect(radio, &QAction::triggered, this, [this] { radioWindow_->ShowAndRaise(); });
    // Ticked by default. Its toggled signal also fires for programmatic changes. Start disables it
    // unless an enabled forwarder exists.
    forwardAction_ = file->addAction(QStringLiteral("Forward frames"));
    forwardAction_->setObjectName(QStringLiteral("MnuForwardFrames"));
    forwardAction_->setCheckable(true);
    forwardAction_->setChecked(true);
    connect(forwardAction_, &QAction::toggled, this, [this](bool checked) {
        // Before StartForwarding there may be no forwarder, and then the toggle changes nothing.
        if (Forwarder* forwarder = controller_->Forwarding()) forwarder->SetActive(checked);
    });
    QAction* log = file->addAction(QStringLiteral("Log"));
    log->setObjectName(QStringLiteral("MnuLog"));
    connect(log, &QAction::triggered, this, [this] { Log()->ShowAndRaise(); });
    QAction* update = file->addAction(QStringLiteral("Update elements"));
    update->setObjectName(QStringLiteral("MnuUpdateElements"));
    connect(update, &QAction::triggered, this, [this] {
        ShowNotice(QStringLiteral("updating elements ..."));
        controller_->UpdateElements();
    });
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    connect(exit, &QAction::triggered, this, [this] { controller_->MenuFileExit(); });

    // Made apart from the other items and inserted before "Update elements", so it sits just after
    // "Log". Start may tick it, which emits toggled and so calls SetFollow.
    followAction_ = new QAction(QStringLiteral("Follow passes"), this);
    followAction_->setObjectName(QStringLiteral("MnuFollowPasses"));
    followAction_->setCheckable(true);
    file->insertAction(update, followAction_);
    connect(followAction_, &QAction::toggled, this,
            [this](bool checked) { controller_->SetFollow(checked); });

    // Passes and Info are actions directly on the menu bar, with no submenu.
    QAction* passes = menuBar()->addAction(QStringLiteral("Passes"));
    passes->setObjectName(QStringLiteral("MnuPasses"));
    connect(passes, &QAction::triggered, this, &Form1::ShowPassesWindow);

    QAction* info = menuBar()->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    connect(info, &QAction::triggered, this, [this] { controller_->MnuInfoClick(); });
}

// Without a parent the label goes into the central widget, so BuildControls must set that widget
// first. The Control key lets MainView calls find the label; inserting the same Control twice
// would replace the earlier entry in the hash.
QLabel* Form1::AddLabel(Control control, const char* name, int left, int top, int width, int height,
                        QWidget* parent) {
    auto* label = new QLabel(parent != nullptr ? parent : centralWidget());
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(label, left, top, width, height);
    widgets_.insert(control, label);
    return label;
}

// The box is ticked or not before it is placed, and only its width may grow past the layout; its
// height stays as placed.
QCheckBox* Form1::AddCheckBox(Control control, const char* name, const QString& caption,
                              bool ticked, int left, int top, int width, int height) {
    auto* box = new QCheckBox(caption, centralWidget());
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(ticked);
    Place(box, left, top, width, height);
    // Our fonts run a little wider than the layout's classic dialog font: let a caption
    // grow to the right rather than clip it.
    if (box->sizeHint().width() > box->width()) box->resize(box->sizeHint().width(), box->height());
    widgets_.insert(control, box);
    return box;
}

// Creates the client widget and every control on it, then the child windows. Order matters: the
// central widget comes first for AddLabel, and List2 comes before modemPanel_, which shares its
// model.
void Form1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    look::SetBackground(client, colours::WindowFace);
    setCentralWidget(client);

    // Left column: connection, output pane, capture path.
    QCheckBox* check5 = AddCheckBox(Control::Check5, "Check5", QStringLiteral("TCP client"), false,
                                    120, 120, 1095, 255);
    // clicked fires only on user clicks, not on setChecked, so Start calls Check5Click itself
    // after ticking the box.
    connect(check5, &QCheckBox::clicked, this, [this] { controller_->Check5Click(); });

    shape2_ = new Lamp(client);
    shape2_->setObjectName(QStringLiteral("Shape2"));
    Place(shape2_, 1320, 180, 255, 135);

    // The status line runs a little longer in our font than in the layout's; the space up
    // to the clock line is free, so it may use it rather than cut "Connected".
    QLabel* label2 = AddLabel(Control::Label2, "Label2", 1680, 120, 2415, 255);
    // 6000 − 1680 = 4320 twips wide instead of 2415, which ends before Label12 begins at 6120.
    label2->resize(look::TwipsToPixels(6000 - 1680), label2->height());
    look::SetTextColour(label2, colours::Grey);

    pane_ = new OutputPane(client);
    pane_->setObjectName(QStringLiteral("RichTextBox1"));
    pane_->setFont(look::MonoFont(kDialogPoints));
    Place(pane_, 120, 480, 6015, 4815);

    look::SetTextColour(AddLabel(Control::Label3, "Label3", 120, 5400, 10695, 255),
                        colours::LightGrey);

    // Right column: clock, satellite, position, options, counters.
    QLabel* label12 = AddLabel(Control::Label12, "Label12", 6120, 120, 4815, 255);
    label12->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label12->setFont(look::SansFont(9.75, true));
    look::SetTextColour(label12, colours::Blue);

    // Combo1 lists the satellites. Sorted insertion and the bulk fill write to its model directly.
    combo1_ = new QComboBox(client);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setEditable(false);
    // A plain string model: thousands of satellites fill it in one reset.
    comboModel_ = new QStringListModel(combo1_);
    combo1_->setModel(comboModel_);
    combo1_->setFont(look::SansFont(12, true));
    combo1_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo1_->setMinimumContentsLength(1);
    // A drop-down of twenty entries, not a pop-up over the whole screen.
    combo1_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    combo1_->setMaxVisibleItems(20);
    // Uniform row heights spare the view from measuring every one of thousands of rows; this is
    // skipped if the view is not a QListView.
    if (auto* view = qobject_cast<QListView*>(combo1_->view())) view->setUniformItemSizes(true);
    look::SetTextColour(combo1_, colours::ComboText);
    Place(combo1_, 6240, 480, 4695, 420);
    widgets_.insert(Control::Combo1, combo1_);
    // activated fires only for the user's choice, not for setCurrentIndex; OnCombo1Activated also
    // filters out a re-pick of the same entry.
    connect(combo1_, QOverload<int>::of(&QComboBox::activated), this, &Form1::OnCombo1Activated);

    QLabel* label9 = AddLabel(Control::Label9, "Label9", 9000, 960, 1935, 255);
    label9->setAlignment(Qt::AlignRight | Qt::AlignTop);
    look::SetTextColour(label9, colours::LightGrey);

    frame3_ = new QGroupBox(QStringLiteral("Satellite"), client);
    frame3_->setObjectName(QStringLiteral("Frame3"));
    // Children inherit the group box's bold font, which is why Label10 is set back to the plain
    // font.
    frame3_->setFont(look::SansFont(kDialogPoints, true));
    look::SetTextColour(frame3_, colours::Grey);
    Place(frame3_, 6240, 1320, 4695, 735);
    widgets_.insert(Control::Frame3, frame3_);
    QLabel* label10 = AddLabel(Control::Label10, "Label10", 120, 360, 4455, 255, frame3_);
    label10->setFont(look::SansFont(kDialogPoints));
    look::SetTextColour(label10, colours::Black);

    AddCheckBox(Control::Check1, "Check1", QStringLiteral("filter if the satellite is not visible"),
                true, 6240, 2160, 2895, 255);
    AddCheckBox(Control::Check2, "Check2", QStringLiteral("start soundmodem automatically"), false,
                6240, 2400, 3255, 195);
    QCheckBox* check3 =
        AddCheckBox(Control::Check3, "Check3", QStringLiteral("suppress output (only timestamp)"),
                    false, 6240, 2640, 2655, 195);
    // Fills the box's background with the palette colour instead of letting the parent show
    // through.
    check3->setAutoFillBackground(true); // the system's button face

    AddLabel(Control::Label5, "Label5", 6240, 3240, 4575, 255);
    // Free space below the modem program's line: what the station has to say (a setting
    // refused, recording not possible), kept until the next notice.
    auto* notice = new NoticeLabel(client);
    notice->clicked = [this] { Log()->ShowAndRaise(); };
    notice->setCursor(Qt::PointingHandCursor);
    notice_ = notice;
    notice_->setObjectName(QStringLiteral("Notice"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setFont(look::SansFont(kDialogPoints));
    look::SetTextColour(notice_, colours::Red);
    Place(notice_, 6240, 3540, 4695, 255);
    AddLabel(Control::Label1, "Label1", 6240, 3840, 3015, 255)
        ->setFont(look::SansFont(kDialogPoints, true));
    AddLabel(Control::Label4, "Label4", 6240, 4200, 3015, 255);
    AddLabel(Control::Label14, "Label14", 6240, 4440, 3255, 255);
    AddLabel(Control::Label13, "Label13", 6240, 4680, 3255, 255);
    // Free space below the counters: the time to the chosen satellite's next AOS or LOS.
    countdown_ = new QLabel(client);
    countdown_->setObjectName(QStringLiteral("PassCountdown"));
    countdown_->setTextFormat(Qt::PlainText);
    countdown_->setFont(look::SansFont(kDialogPoints, true));
    look::SetTextColour(countdown_, colours::Blue);
    Place(countdown_, 6240, 5040, 4695, 255);

    // Beyond the right edge of the client area, never seen: the cleanup's work list and the
    // sat_app.ini check's label, findings and buttons.
    auto* list1 = new QListWidget(client);
    list1->setObjectName(QStringLiteral("List1"));
    Place(list1, 11880, 3600, 2535, 840);
    widgets_.insert(Control::List1, list1);
    auto* list2 = new QListWidget(client);
    list2->setObjectName(QStringLiteral("List2"));
    list2->setFont(look::MonoFont(kDialogPoints));
    Place(list2, 14640, 120, 6255, 4935);
    widgets_.insert(Control::List2, list2);
    AddLabel(Control::Label6, "Label6", 11880, 1320, 2535, 255)->setText(QStringLiteral("Label6"));
    auto* command1 = new QPushButton(QStringLiteral("check sat_app.ini file"), client);
    command1->setObjectName(QStringLiteral("Command1"));
    Place(command1, 11880, 120, 2535, 495);
    connect(command1, &QPushButton::clicked, this, [this] { controller_->Command1Click(); });
    auto* command3 = new QPushButton(QStringLiteral("make sat_app.ini file"), client);
    command3->setObjectName(QStringLiteral("Command3"));
    Place(command3, 11880, 720, 2535, 495);
    connect(command3, &QPushButton::clicked, this, [this] { controller_->Command3Click(); });

    forwardingWindow_ = new ForwardingWindow(this);
    telemetryWindow_ = new TelemetryWindow(controller_->Telemetry(), controller_->State(), this);
    // The Radio window reads the time through the controller's clock, by a callback.
    radioWindow_ = new RadioWindow(controller_->Radio(),
                                   [this] { return controller_->NowUnixSeconds(); }, this);

    // The same tools in a window of their own, reached from the File menu.
    modemPanel_ = new ModemAssignmentsWindow(list2->model(), QStringLiteral("Label6"), this);
    connect(modemPanel_, &ModemAssignmentsWindow::command1Clicked, this,
            [this] { controller_->Command1Click(); });
    connect(modemPanel_, &ModemAssignmentsWindow::command3Clicked, this,
            [this] { controller_->Command3Click(); });
}

// Must run before Start, which reads the three flags stored here. Each option only moves a box
// away from its default, so options not given leave the boxes as built.
void Form1::ApplyOptions(const StationOptions& options) {
    if (options.noFilter)
        qobject_cast<QCheckBox*>(widgets_.value(Control::Check1))->setChecked(false);
    if (options.modem) qobject_cast<QCheckBox*>(widgets_.value(Control::Check2))->setChecked(true);
    connectAtStart_ = options.connect;
    forwardThisRun_ = !options.noForward;
    followAtStart_ = options.follow;
}

// The order is fixed: the first-run dialog, Load, reconnect interval, forwarding, the menu state,
// follow and connect, the start-up problems, then Timer1. If Load fails it returns false before
// any of the later steps.
bool Form1::Start(const QString& initialSatellite) {
    // firstRun_ is set only through SetFirstRun; when it is empty the dialog is skipped.
    if (!firstRun_.isEmpty()) {
        // The example station was just copied: the user's own place before anything is
        // computed for someone else's.
        const QString confPath = appDir_ + QStringLiteral("/conf.ini");
        // The example station read from conf.ini fills the dialog's fields.
        const StationConfig example = ReadStationConfigFile(confPath, appDir_).config;
        StationDialog dialog(confPath, example.CALLSIGN, example.QTH_LAT, example.QTH_LONG,
                             example.QTH_HEIGHT, this);
        const bool ownStation = dialog.exec() == QDialog::Accepted;
        // Both lines are told whether the dialog was accepted or not, so the Log records the
        // outcome.
        controller_->Events().Tell(firstRun_);
        controller_->Events().Tell(
            ownStation ? QStringLiteral("station: call sign and position written into %1")
                             .arg(confPath)
                       : QStringLiteral("station: the example station is kept; edit %1 to "
                                        "make it yours")
                             .arg(confPath));
    }
    if (!controller_->Load(appDir_, initialSatellite)) return false;
    // With no RECONNECT_S in the config the interval passed is 0.
    controller_->SetReconnectSeconds(controller_->State().config.RECONNECT_S.value_or(0));
    controller_->StartForwarding(forwardThisRun_);
    // The forwarding window follows the forwarder, which may be null.
    forwardingWindow_->Follow(controller_->Forwarding(), QStringLiteral("turned off for this run"));
    forwardAction_->setEnabled(controller_->Forwarding() != nullptr &&
                               controller_->Forwarding()->Enabled());
    // setChecked emits toggled, so SetFollow(true) runs here, after Load.
    if (followAtStart_) followAction_->setChecked(true);
    // setChecked does not emit clicked, so the click handler is called directly to open the
    // connection.
    if (connectAtStart_) {
        qobject_cast<QCheckBox*>(widgets_.value(Control::Check5))->setChecked(true);
        controller_->Check5Click();
    }
    for (const QString& problem : controller_->StartUpProblems())
        std::fprintf(stderr, "telmora: %s\n", qPrintable(problem));
    if (!controller_->StartUpProblems().isEmpty())
        ShowNotice(controller_->StartUpProblems().join(QStringLiteral("; ")));
    timer1_->start();
    return true;
}

// Made on first call and made a window of its own by Qt::Window. Each call re-feeds it and records
// passesShownFor_, which Timer1 compares with the current choice, and then shows and raises it.
void Form1::ShowPassesWindow() {
    if (passesWindow_ == nullptr) {
        passesWindow_ = new PassesWindow(this);
        passesWindow_->setWindowFlag(Qt::Window);
        passesWindow_->setWindowTitle(QStringLiteral("Passes"));
        passesWindow_->SetDownlinks([this](const QString& satellite, int norad) {
            // Each row's downlink is looked up from the controller's transmitter list, by name and
            // NORAD number.
            return controller_->Transmitters().DownlinkFor(satellite, norad);
        });
    }
    const AppState& state = controller_->State();
    const double now = controller_->NowUnixSeconds();
    passesShownFor_ = controller_->State().chosen.name;
    FeedPassesWindow(*passesWindow_, state.satellites, state.satelliteCount, state.config,
                     state.config.MIN_EL, passesShownFor_, now);
    passesWindow_->show();
    passesWindow_->raise();
}

// Created on first use, when it starts following the controller's events; later calls return the
// same window.
LogWindow* Form1::Log() {
    if (logWindow_ == nullptr) {
        logWindow_ = new LogWindow(this);
        logWindow_->Follow(controller_->Events());
    }
    return logWindow_;
}

// The text stays until the next call replaces it, and the tip is rebuilt around it.
void Form1::ShowNotice(const QString& text) {
    notice_->setText(text);
    ShowNoticeTip();
}

// Called from ShowNotice and from every Timer1 tick. With no notice and no element age the tip is
// just the click hint.
void Form1::ShowNoticeTip() {
    // The whole notice, the age of the chosen satellite's elements, and where to read more.
    QStringList tip;
    if (!notice_->text().isEmpty()) tip.append(notice_->text());
    const QString age = controller_->Tracking().ChosenElementAge();
    if (!age.isEmpty()) tip.append(age);
    tip.append(QStringLiteral("A click opens the Log."));
    const QString text = tip.join(QLatin1Char('\n'));
    // Compared first, so that once-a-second calls leave an unchanged tip alone.
    if (notice_->toolTip() != text) notice_->setToolTip(text);
}

// An empty function restores the QMessageBox default in ShowMessage.
void Form1::SetMessageSink(std::function<void(const QString&)> sink) {
    messageSink_ = std::move(sink);
}

// Null when the control is unknown or is not a QLabel; the same holds for List with QListWidget.
QLabel* Form1::Label(Control control) const {
    return qobject_cast<QLabel*>(widgets_.value(control));
}

QListWidget* Form1::List(Control control) const {
    return qobject_cast<QListWidget*>(widgets_.value(control));
}

namespace {
// The labels that every chunk rewrites: shown at most ten times a second.
bool IsChunkLabel(Control label) {
    return label == Control::Label1 || label == Control::Label3 || label == Control::Label4 ||
           label == Control::Label13 || label == Control::Label14;
}
} // namespace

// Deferred writes replace each other in the hash, and the timer is started only if it is idle. For
// example, Label4 written at 0, 30 and 80 ms is shown once, at 100 ms, with the 80 ms text. Every
// other label is set at once.
void Form1::SetLabelText(Control label, const QString& text) {
    if (IsChunkLabel(label)) {
        pendingLabels_.insert(label, text);
        if (!labelRefresh_.isActive()) labelRefresh_.start();
        return;
    }
    if (QLabel* l = Label(label)) l->setText(text);
    // Label6 is mirrored into the tools window, which shows the same text.
    if (label == Control::Label6 && modemPanel_ != nullptr) modemPanel_->SetLabel6Text(text);
}

// Const so that the const Widget() can flush first; the fields it changes are mutable. Stopping
// the timer keeps an early flush from being followed by an empty timeout.
void Form1::ShowPendingLabels() const {
    labelRefresh_.stop();
    for (auto it = pendingLabels_.cbegin(); it != pendingLabels_.cend(); ++it)
        if (QLabel* l = Label(it.key())) l->setText(it.value());
    pendingLabels_.clear();
}

// Flushes first, so a test reads the text last written and not what was on screen.
QWidget* Form1::Widget(Control control) const {
    ShowPendingLabels();
    return widgets_.value(control);
}

void Form1::SetLabelBold(Control label, bool bold) {
    if (QLabel* l = Label(label)) {
        QFont font = l->font();
        // Returns early when the weight is unchanged, so no new font is set.
        if (font.bold() == bold) return;
        font.setBold(bold);
        l->setFont(font);
    }
}

void Form1::SetLabelColor(Control label, Bgr colour) {
    // Applies to any registered widget, not only labels.
    if (QWidget* w = widgets_.value(label)) look::SetTextColour(w, colour);
}

void Form1::SetFrameCaption(Control frame, const QString& text) {
    if (auto* box = qobject_cast<QGroupBox*>(widgets_.value(frame))) box->setTitle(text);
}

bool Form1::IsChecked(Control box) const {
    const auto* check = qobject_cast<const QCheckBox*>(widgets_.value(box));
    // False for an unknown control or one that is not a check box.
    return check != nullptr && check->isChecked();
}

void Form1::ClearList(Control list) {
    if (list == Control::Combo1) {
        combo1_->clear();
        // With the index reset to -1, the next user choice always counts as a change.
        comboIndex_ = -1;
    } else if (QListWidget* l = List(list)) {
        l->clear();
    }
}

// For the combo a binary search finds the first entry that sorts after text. For example, with [A,
// C, D] and "B": mid 1 gives B < C, so high = 1; mid 0 gives B not less than A, so low = 1, and
// "B" goes in at index 1.
void Form1::AddListItem(Control list, const QString& text) {
    if (list == Control::Combo1) {
        // Keep ascending order without regard to letter case; equal names go after.
        int low = 0;
        int high = combo1_->count();
        while (low < high) {
            const int mid = (low + high) / 2;
            if (SatelliteNameLess(text, combo1_->itemText(mid))) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        // Signals are blocked during the insert, and comboIndex_ is re-read afterwards because an
        // insert before the current entry moves its index up by one.
        const QSignalBlocker block(combo1_);
        combo1_->insertItem(low, text);
        comboIndex_ = combo1_->currentIndex();
    } else if (QListWidget* l = List(list)) {
        l->addItem(text);
    }
}

// Other lists take texts in the given order; the combo is rebuilt whole.
void Form1::AddListItems(Control list, const QStringList& texts) {
    if (list != Control::Combo1) {
        if (QListWidget* l = List(list)) l->addItems(texts);
        return;
    }
    // Sort once and insert in one go: thousands of sorted insertions would each shift the
    // model.
    QStringList all;
    all.reserve(combo1_->count() + texts.size());
    for (int i = 0; i < combo1_->count(); ++i)
        all.append(combo1_->itemText(i));
    all.append(texts);
    const QStringList sorted = SortSatelliteNames(all);

    const QSignalBlocker block(combo1_);
    // A null string marks "no choice". After the reset, the previous choice is looked up again by
    // text; if it is gone, the selection becomes -1.
    const QString chosen = combo1_->currentIndex() >= 0 ? combo1_->currentText() : QString();
    comboModel_->setStringList(sorted);
    combo1_->setCurrentIndex(chosen.isNull() ? -1 : combo1_->findText(chosen));
    comboIndex_ = combo1_->currentIndex();
}

// Unknown controls count 0.
int Form1::ListCount(Control list) const {
    if (list == Control::Combo1) return combo1_->count();
    const QListWidget* l = List(list);
    return l != nullptr ? l->count() : 0;
}

QString Form1::ListItem(Control list, int index) const {
    if (list == Control::Combo1) return combo1_->itemText(index);
    const QListWidget* l = List(list);
    // Out of range or unknown gives an empty string instead of a null item.
    if (l == nullptr || index < 0 || index >= l->count()) return {};
    return l->item(index)->text();
}

QString Form1::SelectedText() const {
    // A null string when nothing is chosen.
    return combo1_->currentIndex() >= 0 ? combo1_->currentText() : QString();
}

void Form1::SelectByText(const QString& text) {
    // Exact and case-sensitive. Unknown text leaves the current choice and comboIndex_ unchanged.
    const int index = combo1_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return;
    {
        // Blocked only for the set itself; comboIndex_ is updated after, so a later user pick of
        // the same entry is ignored.
        const QSignalBlocker block(combo1_);
        combo1_->setCurrentIndex(index);
    }
    comboIndex_ = index;
}

void Form1::OnCombo1Activated(int index) {
    // activated also fires when the user picks the entry already chosen.
    if (index == comboIndex_) return; // the choice did not change
    comboIndex_ = index;
    controller_->Combo1Click();
}

void Form1::ClearPane() {
    pane_->Clear();
}

void Form1::AppendPaneText(const QString& text, Bgr colour) {
    pane_->Append(text, look::ToQColor(colour));
}

bool Form1::PaneBehind() const {
    return pane_->Behind();
}

// Flushes the pane first, so callers see every appended line laid out.
QPlainTextEdit* Form1::Pane() const {
    pane_->Flush();
    return pane_;
}

void Form1::SetLampColor(Bgr colour) {
    shape2_->SetColour(look::ToQColor(colour));
}

// The flag is set around exec's nested event loop. A message that arrives while a box is open,
// from a timer tick for example, is dropped, not queued.
void Form1::ShowMessage(const QString& text) {
    // One box at a time: a second failure while a box is open is not stacked on top of it.
    if (messageOpen_) return;
    messageOpen_ = true;
    if (messageSink_) {
        messageSink_(text);
    } else {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Telmora"), text, QMessageBox::Ok,
                        isVisible() ? this : nullptr);
        box.exec();
    }
    messageOpen_ = false;
}

void Form1::YieldToEventLoop() {
    QCoreApplication::processEvents();
}

void Form1::ShowInfoWindow() {
    infoWindow_.Show();
}

// Set from applicationDirPath in the constructor unless SetApplicationDirectory replaced it.
QString Form1::ApplicationDirectory() const {
    return appDir_;
}

// The controller unloads first, and the close is always accepted.
void Form1::closeEvent(QCloseEvent* event) {
    controller_->Unload();
    event->accept();
}

} // namespace telmora
