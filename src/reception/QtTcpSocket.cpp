#include "reception/QtTcpSocket.h"

namespace telmora {

// Placeholder until the reception work lands: a socket that never connects.
QtTcpSocket::QtTcpSocket() = default;
QtTcpSocket::~QtTcpSocket() = default;
void QtTcpSocket::Connect() {}
void QtTcpSocket::Close() {}
int QtTcpSocket::State() const { return 0; }
QByteArray QtTcpSocket::GetData() { return {}; }

} // namespace telmora
