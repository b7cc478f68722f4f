/*
 * A bare MainView for the main window: the constructor builds the AppController it owns around
 * this window, and every view call answers with nothing, false, zero or an empty string, except
 * the two that reach Qt's application object.
 */
#include "app/ui/Form1.h"

#include "app/AppController.h"

#include <QCoreApplication>

namespace telmora {

// The controller gets a reference to this window as its view before the window's body runs, so it
// must not call back into the view while it is being built.
Form1::Form1(const Clock& clock, TcpSocket& socket, ProcessControl& processes, QWidget* parent)
    : QMainWindow(parent),
      controller_(std::make_unique<AppController>(*this, clock, socket, processes)) {}
Form1::~Form1() = default;

void Form1::SetLabelText(Control, const QString&) {}
void Form1::SetLabelBold(Control, bool) {}
void Form1::SetLabelColor(Control, Bgr) {}
void Form1::SetFrameCaption(Control, const QString&) {}
bool Form1::IsChecked(Control) const { return false; }
void Form1::ClearList(Control) {}
void Form1::AddListItem(Control, const QString&) {}
void Form1::AddListItems(Control, const QStringList&) {}
int Form1::ListCount(Control) const { return 0; }
QString Form1::ListItem(Control, int) const { return {}; }
QString Form1::SelectedText() const { return {}; }
void Form1::SelectByText(const QString&) {}
void Form1::ClearPane() {}
void Form1::AppendPaneText(const QString&, Bgr) {}
void Form1::SetLampColor(Bgr) {}
void Form1::ShowMessage(const QString&) {}
// Runs pending Qt events in place, letting the window repaint during long work.
void Form1::YieldToEventLoop() { QCoreApplication::processEvents(); }
void Form1::ShowInfoWindow() {}
// Asks Qt for the directory of the running executable.
QString Form1::ApplicationDirectory() const { return QCoreApplication::applicationDirPath(); }

} // namespace telmora
