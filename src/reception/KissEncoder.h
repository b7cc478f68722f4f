#pragma once

#include "reception/KissDeframer.h"

#include <QByteArray>
#include <QByteArrayView>

namespace telmora {

// FEND and FESC replaced by FESC TFEND and FESC TFESC; every other byte unchanged.
QByteArray KissEscape(QByteArrayView bytes);

// A frame as a modem sends it: FEND, the escaped type byte and data, FEND.
QByteArray KissEncode(const KissFrame& frame);

} // namespace telmora
