/*
 * Builds a fixed-size window holding two buttons, a wrapping label and a list view, all placed in
 * twips. The buttons' clicked signals are passed on as command1Clicked and command3Clicked. The
 * list view shows the caller's model directly, and SetLabel6Text copies each new text into the
 * label.
 */
#include "app/window/ModemAssignmentsWindow.h"

#include "app/window/Look.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace telmora {

namespace {
constexpr double kDialogPoints = 8.25;
// The buttons, label and list keep their places relative to each other as in the main
// window's hidden strip; the label is taller here so that long lines wrap into view.
constexpr int kClientWidthTwips = 9255;
constexpr int kClientHeightTwips = 5175;
} // namespace

ModemAssignmentsWindow::ModemAssignmentsWindow(QAbstractItemModel* list2, const QString& label6Text,
                                               QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("ModemAssignmentsWindow"));
    setWindowTitle(QStringLiteral("sat_app.ini"));
    setFont(look::SansFont(kDialogPoints));

    command1_ = new QPushButton(QStringLiteral("check sat_app.ini file"), this);
    command1_->setObjectName(QStringLiteral("PanelCommand1"));
    look::Place(command1_, 120, 120, 2535, 495);
    // A signal-to-signal connection: each click is re-emitted by this window, so listeners connect
    // to the window rather than to the button.
    connect(command1_, &QPushButton::clicked, this, &ModemAssignmentsWindow::command1Clicked);

    command3_ = new QPushButton(QStringLiteral("make sat_app.ini file"), this);
    command3_->setObjectName(QStringLiteral("PanelCommand3"));
    look::Place(command3_, 120, 720, 2535, 495);
    connect(command3_, &QPushButton::clicked, this, &ModemAssignmentsWindow::command3Clicked);

    label6_ = new QLabel(label6Text, this);
    label6_->setObjectName(QStringLiteral("PanelLabel6"));
    label6_->setWordWrap(true);
    label6_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label6_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    look::Place(label6_, 120, 1320, 2535, 3735);

    list2_ = new QListView(this);
    list2_->setObjectName(QStringLiteral("PanelList2"));
    list2_->setFont(look::MonoFont(kDialogPoints));
    list2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setModel does not take ownership, so the caller has to keep the model alive as long as this
    // window.
    list2_->setModel(list2);
    look::Place(list2_, 2880, 120, 6255, 4935);
    // The newest finding is the one the user looks for.
    connect(list2, &QAbstractItemModel::rowsInserted, list2_, [this] { list2_->scrollToBottom(); });

    // The size encloses the list with a 120-twip margin: 2880 + 6255 + 120 = 9255 wide and 120 +
    // 4935 + 120 = 5175 high. Label6 ends at the same 5055.
    setFixedSize(look::TwipsToPixels(kClientWidthTwips), look::TwipsToPixels(kClientHeightTwips));
}

void ModemAssignmentsWindow::SetLabel6Text(const QString& text) {
    label6_->setText(text);
}

void ModemAssignmentsWindow::ShowAndRaise() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace telmora
