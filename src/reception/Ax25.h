#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace telmora {

// One address of an AX.25 header: six shifted characters and an SSID byte.
struct Ax25Address {
    QString callsign;  // padding blanks removed; empty for a call of six blanks
    int ssid = 0;      // 0..15
    bool hBit = false; // bit 7 of the SSID byte: "has been repeated" for a digipeater

    QString Text() const; // "CALL" or "CALL-SSID"
};

struct Ax25Frame {
    Ax25Address destination;
    Ax25Address source;
    QList<Ax25Address> digipeaters; // at most kMaxDigipeaters
    quint8 control = 0;
    bool hasPid = false; // I and UI frames carry a protocol identifier
    quint8 pid = 0;
    QByteArray info;
};

constexpr int kMaxDigipeaters = 8;

// Decodes an AX.25 frame (no flags, no FCS: what a KISS data frame holds). On failure
// returns false and says why in a few words ("address field not terminated").
bool DecodeAx25(QByteArrayView bytes, Ax25Frame& frame, QString& reason);

// The monitor form of a frame, as TNC-2 printed it: "SRC-SSID>DST-SSID,DIGI*:info". SSID 0
// is not written; a blank call stays empty ("N0CALL>:info" for a blank destination); "*"
// follows the last digipeater that has repeated the frame; info bytes outside 0x20..0x7E
// appear as "<0xNN>". A frame that does not decode gives one line
// "[malformed AX.25: N bytes, reason]".
QString MonitorText(QByteArrayView ax25);
QString MonitorText(const Ax25Frame& frame);
// The same text as bytes (it is ASCII), for output that never needs a QString.
QByteArray MonitorBytes(QByteArrayView ax25);

// Info bytes as the monitor form writes them.
QString MonitorInfoText(QByteArrayView info);
QByteArray MonitorInfoBytes(QByteArrayView info);

} // namespace telmora
