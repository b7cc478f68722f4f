#pragma once

#include "FileTree.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace telmora::testing {

// A station's folder of its own for a test: conf.ini with the keys given, an element file,
// a capture root and, when asked, sat_app.ini. Lines end in CR LF, as the example station's
// files have them.
//
//   StationFolder station;
//   station.Set("TCP_PORT", QString::number(port)).Elements(kElements).SatApp("AO-73;...");
//   QVERIFY(station.Write());
class StationFolder {
public:
    StationFolder() = default;
    StationFolder(const StationFolder&) = delete;
    StationFolder& operator=(const StationFolder&) = delete;

    bool IsValid() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    // The capture root, FILE_PATH.
    QString Captures() const { return dir_.filePath(QStringLiteral("captures")); }

    // A conf.ini key (replacing the value given before).
    StationFolder& Set(const QString& key, const QString& value) {
        for (auto& entry : keys_)
            if (entry.first == key) {
                entry.second = value;
                return *this;
            }
        keys_.append({key, value});
        return *this;
    }
    // The element file, test.tle, named by TLEFILE.
    StationFolder& Elements(const QByteArray& text) {
        elements_ = text;
        return *this;
    }
    StationFolder& SatApp(const QByteArray& text) {
        satApp_ = text;
        hasSatApp_ = true;
        return *this;
    }

    // Writes the files and makes the capture root (and the satellites' folders named).
    bool Write(const QStringList& satelliteFolders = {}) {
        if (!QDir().mkpath(Captures())) return false;
        for (const QString& folder : satelliteFolders)
            if (!QDir().mkpath(Captures() + QLatin1Char('/') + folder)) return false;
        QString conf = QStringLiteral("FILE_PATH=%1\r\nTLEFILE=%2\r\n")
                           .arg(Captures(), FilePath(QStringLiteral("test.tle")));
        for (const auto& entry : keys_)
            conf += entry.first + QLatin1Char('=') + entry.second + QStringLiteral("\r\n");
        if (!WriteFile(FilePath(QStringLiteral("conf.ini")), conf.toUtf8())) return false;
        if (!WriteFile(FilePath(QStringLiteral("test.tle")), elements_)) return false;
        return !hasSatApp_ || WriteFile(FilePath(QStringLiteral("sat_app.ini")), satApp_);
    }

private:
    QTemporaryDir dir_;
    QList<QPair<QString, QString>> keys_;
    QByteArray elements_;
    QByteArray satApp_;
    bool hasSatApp_ = false;
};

} // namespace telmora::testing
