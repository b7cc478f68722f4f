#pragma once

#include "common/Failure.h"
#include "config/StationConfig.h"

#include <QString>
#include <QStringList>

namespace telmora {

// What reading conf.ini gave: the settings, how opening it failed (FileNotFound when it does
// not exist) and the problems found in it, one line each, for the user.
struct StationConfigRead {
    StationConfig config;
    FailureKind failure = FailureKind::None;
    QStringList problems;
};

// Reads conf.ini at confPath. FILE_PATH starts as confDir (the folder of conf.ini). Keys
// are matched without regard to letter case; TCP_SERVER and CALLSIGN are kept in upper
// case, while FILE_PATH and TLEFILE keep their case (Linux file names tell letter case
// apart); relative paths are taken from confDir. Station coordinates that are not
// numbers or out of range are refused (the previous value stays) and named in problems.
StationConfigRead ReadStationConfigFile(const QString& confPath, const QString& confDir);

// One conf.ini value cut to a length fit for a message line.
QString ShortenedValue(const QString& value);

} // namespace telmora
