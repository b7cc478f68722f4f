#pragma once

#include "app/AppState.h"
#include "app/DeferredRerun.h"

namespace telmora {

class Clock;
class MainView;
class ProcessControl;
class TcpSocket;

// The handlers of the main window's events, on the shared state. The window (Form1) or a
// test calls them; they act on the window only through MainView.
class AppController {
public:
    AppController(MainView& view, const Clock& clock, TcpSocket& socket, ProcessControl& processes);
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    AppState& State() { return state_; }
    const AppState& State() const { return state_; }

    // Load of Form1: the start-up sequence. Returns false when the program must end
    // (conf.ini missing, after its message box).
    bool Load();
    void Timer1();       // every 1000 ms once start-up has finished
    void Check5Click();  // "TCP client" changed by the user
    void Combo1Click();  // the satellite choice changed
    void DataArrival();  // bytes arrived on the socket
    void Unload();       // the user closes the main window
    void Terminate();    // the program ends
    void MenuFileExit(); // File > Exit
    void MnuInfoClick();
    void Command1Click(); // check sat_app.ini
    void Command3Click(); // make sat_app.ini

private:
    void RunShutdownSteps();

    MainView& view_;
    const Clock& clock_;
    TcpSocket& socket_;
    ProcessControl& processes_;
    AppState state_;
    DeferredRerun combo1Turns_; // one satellite change at a time
};

} // namespace telmora
