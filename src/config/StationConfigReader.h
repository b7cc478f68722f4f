#pragma once

#include "config/StationConfig.h"

#include <QString>

namespace telmora {

class MainView;
class TcpSocket;

// Reads conf.ini (at confPath) into config, starting from FILE_PATH = applicationDirectory.
// On the way it titles Frame3 with the call sign, writes the bracketed server into Label2
// and hands the server address to the socket. Keys are matched without regard to letter
// case; TCP_SERVER and the call sign are used in upper case, while FILE_PATH and TLEFILE
// keep their case (Linux file names tell letter case apart); relative paths are taken from
// the folder of conf.ini.
// Returns false when conf.ini does not exist, after showing
// "Config / SAT_APP File Not Found": the program must end.
bool ReadStationConfig(StationConfig& config, const QString& confPath,
                       const QString& applicationDirectory, MainView& view, TcpSocket& socket);

} // namespace telmora
