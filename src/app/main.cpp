#include "app/AppController.h"
#include "app/window/Form1.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telmora"));
    telmora::SystemClock clock;
    telmora::QtTcpSocket socket;
    telmora::PosixProcessControl processes;
    telmora::Form1 form(clock, socket, processes);
    // Without conf.ini the start-up has shown its message and the program ends here.
    if (!form.Start()) return 1;
    form.show();
    const int status = app.exec();
    form.Controller().Terminate();
    return status;
}
