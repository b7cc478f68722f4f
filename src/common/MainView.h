#pragma once

#include "common/Colours.h"
#include "common/Failure.h"

#include <QString>
#include <QStringList>

namespace telmora {

// The controls of the main window that the logic touches, by their names.
enum class Control {
    Label1,  // AX.25 addresses of the last chunk
    Label2,  // server and connection state
    Label3,  // capture file path
    Label4,  // byte total
    Label5,  // path of the modem program started
    Label6,  // progress of the sat_app.ini check
    Label9,  // age of the elements
    Label10, // position line (inside Frame3)
    Label12, // UTC date and clock line
    Label13, // packet count
    Label14, // size of the last chunk
    Frame3,  // "Satellite" frame
    Check1,  // "filter if the satellite is not visible"
    Check2,  // "start soundmodem automatically"
    Check3,  // "suppress output (only timestamp)"
    Check5,  // "TCP client"
    Combo1,  // satellite list
    List1,   // work list of the capture-folder cleanup
    List2,   // findings of the sat_app.ini check
};

// What the logic does to the windows. One implementation is the real Qt window (Form1);
// tests use a recording fake. Every call happens on the UI thread.
class MainView {
public:
    virtual ~MainView() = default;

    virtual void SetLabelText(Control label, const QString& text) = 0;
    virtual void SetLabelBold(Control label, bool bold) = 0;
    virtual void SetLabelColor(Control label, Bgr colour) = 0;
    virtual void SetFrameCaption(Control frame, const QString& text) = 0;
    virtual bool IsChecked(Control box) const = 0;

    // Lists: Combo1 (kept in ascending order, letter case ignored), List1, List2.
    virtual void ClearList(Control list) = 0;
    virtual void AddListItem(Control list, const QString& text) = 0;
    // Adds many entries at once; Combo1 sorts them once instead of once per entry.
    virtual void AddListItems(Control list, const QStringList& texts) = 0;
    virtual int ListCount(Control list) const = 0;
    virtual QString ListItem(Control list, int index) const = 0;

    // Combo1's chosen entry. SelectByText only shows a choice made elsewhere (the satellite
    // service's); the user's own choice comes in through the controller's Combo1Click.
    virtual QString SelectedText() const = 0;
    virtual void SelectByText(const QString& text) = 0;

    // The output pane RichTextBox1. Text is always appended at its end in the given colour,
    // wherever the user has clicked; the pane keeps a bounded tail of lines.
    virtual void ClearPane() = 0;
    virtual void AppendPaneText(const QString& text, Bgr colour) = 0;
    // True while the pane has more waiting than it can show at its next refresh: the
    // caller then leaves entries out and says how many.
    virtual bool PaneBehind() const { return false; }

    virtual void SetLampColor(Bgr colour) = 0;

    // A modal box with the text and one OK button, titled "Telmora"; returns when closed.
    virtual void ShowMessage(const QString& text) = 0;
    // Lets pending window, timer and socket events run, then returns.
    virtual void YieldToEventLoop() = 0;
    virtual void ShowInfoWindow() = 0;
    // The directory of the program file, without a trailing separator.
    virtual QString ApplicationDirectory() const = 0;
};

// Shows the message of a failure that is reported ("File Already Open", "Disk Not Ready");
// every other kind is passed over silently. Returns true when a box was shown.
inline bool ReportFailure(MainView& view, FailureKind kind) {
    const char* message = FailureMessage(kind);
    if (message == nullptr) return false;
    view.ShowMessage(QString::fromLatin1(message));
    return true;
}

} // namespace telmora
