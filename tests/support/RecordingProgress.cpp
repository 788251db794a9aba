#include "tests/support/RecordingProgress.h"

#include "platform/text/Win1252.h"

#include <QFile>

namespace kvtest {

QStringList righeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<missing>")};
    const QByteArray b = f.readAll();
    if (b.isEmpty()) return {};
    if (!b.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
    QStringList out;
    QList<QByteArray> pezzi = b.split('\n');
    pezzi.removeLast(); // after the last CR LF
    for (const QByteArray& r : pezzi) {
        if (!r.endsWith('\r')) return {QStringLiteral("<bare LF>")};
        out << kv::fromWin1252(r.left(r.size() - 1));
    }
    return out;
}

} // namespace kvtest
