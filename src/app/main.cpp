#include "app/AppController.h"
#include "app/ui/Form1.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    telmora::SystemClock clock;
    telmora::QtTcpSocket socket;
    telmora::PosixProcessControl processes;
    telmora::Form1 form(clock, socket, processes);
    if (!form.Controller().Load()) return 1;
    form.show();
    return app.exec();
}
