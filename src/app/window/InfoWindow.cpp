/*
 * Builds a fixed-size, ownerless window from a table of label positions in twips, then fills in
 * the version line and notice that the table leaves empty. The constructor runs BuildControls
 * before Load, because Load finds Label2 and Label11 by object name and those exist only once they
 * are built. InfoWindowHost keeps at most one window through a QPointer: closing deletes the
 * window, the pointer turns null, and the next Show builds a fresh one.
 */
#include "app/window/InfoWindow.h"

#include "common/Version.h"

#include "app/window/Look.h"
#include "common/Colours.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>

namespace telmora {

namespace {

constexpr int kClientWidthTwips = 6555;
constexpr int kClientHeightTwips = 4950;
constexpr double kDialogPoints = 8.25;

// The texts that the Info window leaves to the program's makers.
const char kRightsHolder[] = "(C) 2020 the Telmora developers";
const char kHomepage[] = "telmora.example.org";
const char kMail[] = "telmora@example.org";
const char kNotice[] =
    "Telmora receives and records the telemetry of amateur radio satellites for private, "
    "non-commercial use. It is provided \"AS IS\", without warranty of any kind, express or "
    "implied, including fitness for a particular purpose. The developers accept no liability "
    "for any loss or damage that arises from its use, from the data it records or from the "
    "modem programs it starts. You may copy and pass it on free of charge, unchanged and "
    "together with this notice.";

// One label of the layout: object name, text, place in twips and look.
struct LabelLayout {
    const char* name;
    const char* text;
    // These are twips from the parent's top-left corner, converted by look::Place.
    int left, top, width, height;
    double points;
    bool bold;
    bool underline;
    Bgr colour;
};

// Each entry becomes one label parented to the window itself. Label2 and Label11 are made
// separately: one sits inside the frame and the other needs word wrap.
constexpr LabelLayout kLabels[] = {
    {"Label1", "Telmora", 120, 240, 3975, 375, 13.5, false, false, colours::Black},
    {"Label3", kRightsHolder, 120, 840, 3255, 255, kDialogPoints, false, false, colours::Black},
    {"Label10", "", 120, 1080, 3255, 255, kDialogPoints, false, false, colours::Black},
    {"Label9", "BETA", 3720, 1080, 1095, 375, 18, true, false, colours::Red},
    {"Label8", "QQ0QQ", 120, 1320, 735, 255, kDialogPoints, true, false, colours::Black},
    {"Label6", "Homepage:", 120, 2280, 855, 255, kDialogPoints, false, false, colours::Black},
    {"Label4", kHomepage, 1080, 2280, 1815, 255, kDialogPoints, false, true, colours::Blue},
    {"Label7", "e-mail:", 120, 2520, 615, 255, kDialogPoints, false, false, colours::Black},
    {"Label5", kMail, 1080, 2520, 1815, 255, kDialogPoints, false, true, colours::Blue},
};

QLabel* AddLabel(QWidget* parent, const LabelLayout& layout) {
    // Texts are read as Latin-1, so every layout text has to keep to that character set.
    auto* label = new QLabel(QString::fromLatin1(layout.text), parent);
    label->setObjectName(QString::fromLatin1(layout.name));
    label->setFont(look::SansFont(layout.points, layout.bold, layout.underline));
    look::SetTextColour(label, layout.colour);
    look::SetBackground(label, colours::White);
    look::Place(label, layout.left, layout.top, layout.width, layout.height);
    return label;
}

} // namespace

InfoWindow::InfoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(QIcon(look::AppIcon(64)));
    setWindowModality(Qt::NonModal);
    setFont(look::SansFont(kDialogPoints));
    look::SetBackground(this, colours::White);
    BuildControls();
    Load();

    const int width = look::TwipsToPixels(kClientWidthTwips);
    const int height = look::TwipsToPixels(kClientHeightTwips);
    setFixedSize(width, height);
    // Centres the window on the primary screen's available area. At 96 dpi the window is 437 by
    // 330 pixels, so on an area centred at (960, 520) it moves to (742, 355). With no screen it is
    // not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

QString InfoWindow::VersionLine() {
    return QStringLiteral("Version ") + QLatin1String(kTelmoraVersion) + QStringLiteral("    (") +
           QLatin1String(kReleaseDate) + QLatin1Char(')');
}

QString InfoWindow::NoticeText() {
    return QString::fromLatin1(kNotice);
}

void InfoWindow::BuildControls() {
    for (const LabelLayout& layout : kLabels)
        AddLabel(this, layout);

    auto* frame1 = new QGroupBox(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    look::SetBackground(frame1, colours::White);
    look::Place(frame1, 120, 1560, 3375, 615);
    // Label2's place is measured from frame1's corner, not the window's, since frame1 is its
    // parent.
    auto* label2 = AddLabel(
        frame1, {"Label2", "", 120, 240, 3135, 255, kDialogPoints, false, false, colours::Black});
    label2->setAlignment(Qt::AlignCenter);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(look::AppIcon(102));
    image1->setScaledContents(true);
    look::SetBackground(image1, colours::White);
    look::Place(image1, 4560, 1200, 1530, 1530);

    // "BETA" runs into the picture's square in the layout; the picture's corner is empty,
    // so the word is drawn over it on the window's own white instead of being cut off.
    auto* label9 = findChild<QLabel*>(QStringLiteral("Label9"));
    // image1 was created after Label9 and so paints above it, and raise puts Label9 back on top.
    // The fill that SetBackground switched on is turned off, so only the text covers the picture.
    label9->setAutoFillBackground(false);
    label9->raise();

    auto* label11 = AddLabel(
        this, {"Label11", "", 120, 3000, 6255, 1815, kDialogPoints, false, false, colours::Grey});
    label11->setWordWrap(true);
    label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void InfoWindow::Load() {
    // Both labels are created empty in BuildControls; this is the only place their texts are set.
    findChild<QLabel*>(QStringLiteral("Label2"))->setText(VersionLine());
    findChild<QLabel*>(QStringLiteral("Label11"))->setText(NoticeText());
}

InfoWindowHost::~InfoWindowHost() {
    // data() yields null once the window has closed and deleted itself, and deleting null does
    // nothing.
    delete window_.data();
}

void InfoWindowHost::Show() {
    // Null both before the first Show and after the window has been closed.
    if (window_ == nullptr) {
        window_ = new InfoWindow(); // no owner: it outlives a closed main window
    }
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace telmora
