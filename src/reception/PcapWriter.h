#pragma once

#include "reception/KissDeframer.h"

#include <QByteArray>

namespace telmora {

// libpcap's file format (microsecond timestamps, little-endian) with link type 202,
// LINKTYPE_AX25_KISS: each packet is the KISS type byte and the unescaped frame, without
// FENDs, which Wireshark and tshark dissect as KISS and AX.25.
constexpr quint32 kLinkTypeAx25Kiss = 202;

QByteArray PcapFileHeader();
QByteArray PcapRecord(qint64 utcMs, const KissFrame& frame);

} // namespace telmora
