/*
 * Declares the main window as both a QMainWindow and a MainView, owning the AppController that
 * drives it. The controller is built in the constructor and reached through Controller(). Clock,
 * TcpSocket and ProcessControl are only passed through by reference to the controller, so this
 * header needs no more than forward declarations.
 */
#pragma once

#include "common/MainView.h"

#include <QMainWindow>
#include <memory>

namespace telmora {

// Forward declarations are enough because the header holds these only as references or behind a
// unique_ptr.
class AppController;
class Clock;
class ProcessControl;
class TcpSocket;

// The main window. Implements MainView with Qt widgets and forwards its events to the
// AppController that it owns.
class Form1 : public QMainWindow, public MainView {
    Q_OBJECT
public:
    Form1(const Clock& clock, TcpSocket& socket, ProcessControl& processes,
          QWidget* parent = nullptr);
    ~Form1() override;

    // Returns a reference that stays valid as long as the window lives.
    AppController& Controller() { return *controller_; }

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
    void SetLampColor(Bgr colour) override;
    void ShowMessage(const QString& text) override;
    void YieldToEventLoop() override;
    void ShowInfoWindow() override;
    QString ApplicationDirectory() const override;

private:
    // Sole owner of the controller; it is destroyed along with the window.
    std::unique_ptr<AppController> controller_;
};

} // namespace telmora
