/*
 * Builds inputs for the export tests and reads back what they write. ElencoListini fills an
 * in-memory table of four string fields, one row per array. righeFile turns a written file into
 * its lines, or into a single marker line when the file lacks the CR LF form.
 */
#include "tests/support/RecordingProgress.h"

#include "platform/text/Win1252.h"

#include <QFile>

namespace kvtest {

std::unique_ptr<kv::MemTable> ElencoListini(const std::vector<std::array<QString, 4>>& righe) {
    auto t = std::make_unique<kv::MemTable>();
    t->addField(kv::FieldDef::str("GRUPPO", 50));
    t->addField(kv::FieldDef::str("SIGLA", 5));
    t->addField(kv::FieldDef::str("DENOMINAZIONE", 100));
    t->addField(kv::FieldDef::str("SELEZIONATO", 1));
    t->open();
    for (const auto& r : righe) {
        t->append();
        // The four values go to fields 0 to 3 in the order they were added, so each array must
        // follow GRUPPO, SIGLA, DENOMINAZIONE, SELEZIONATO.
        for (int i = 0; i < 4; ++i) t->setValue(i, r[size_t(i)]);
        t->post();
    }
    return t;
}

QStringList righeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<missing>")};
    const QByteArray b = f.readAll();
    // An empty file gives no lines rather than a marker, so an export that writes nothing compares
    // equal to an empty list.
    if (b.isEmpty()) return {};
    if (!b.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
    QStringList out;
    // For example, "a\r\nb\r\n" splits into "a\r", "b\r" and a last empty piece; that piece is
    // dropped, and each remaining piece loses its '\r' before decoding.
    QList<QByteArray> pezzi = b.split('\n');
    pezzi.removeLast(); // after the last CR LF
    for (const QByteArray& r : pezzi) {
        if (!r.endsWith('\r')) return {QStringLiteral("<bare LF>")};
        out << kv::fromWin1252(r.left(r.size() - 1));
    }
    return out;
}

} // namespace kvtest
