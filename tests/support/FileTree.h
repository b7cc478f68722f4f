#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace telmora::testing {

// Every entry below root, one line each: relative path, kind and size, sorted. Symbolic
// links are listed as links and not followed, so two listings show any file or folder
// that was created, deleted or changed in size anywhere below root.
inline QStringList FileTree(const QString& root) {
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = base.relativeFilePath(info.filePath());
        if (info.isSymLink())
            lines.append(path + QStringLiteral(" -> ") + info.symLinkTarget());
        else if (info.isDir())
            lines.append(path + QStringLiteral("/"));
        else
            lines.append(path + QStringLiteral(" ") + QString::number(info.size()));
    }
    lines.sort();
    return lines;
}

// Creates or replaces the file with exactly these bytes.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace telmora::testing
