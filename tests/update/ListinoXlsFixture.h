#pragma once
// Price-list workbooks in the published layout (a header row of the 52 article columns, then
// one article per row), written by our XLS writer, and their zip archives, for the tests of the
// special-lists import and window.
#include "database/UTabelleListino.h"
#include "platform/net/Zip.h"
#include "platform/xls/XlsWriter.h"

#include <QDate>
#include <QDir>
#include <QMap>
#include <QString>
#include <QVariant>
#include <vector>

namespace kvtest {

struct ArticoloXls {
    ArticoloXls(QString s, QString c, double p = 10.5) : sigla(std::move(s)), codice(std::move(c)), prezzo(p) {}
    QString sigla, codice;
    double prezzo = 10.5;
    // Cells that replace the generated value, by 0-based column.
    QMap<int, QVariant> celle;
};

// Column indexes of the workbook (0-based, as in the article record).
enum ColonnaXls {
    XlsSiglaCodice = 0, XlsSigla = 1, XlsCodice = 2, XlsDescrizione = 6, XlsNpezzi = 8, XlsPrezzo = 9, XlsSc1 = 10,
    XlsNetto = 16, XlsRaee = 24, XlsQtaRaee = 25, XlsRaeeVisible = 26, XlsUltAgg = 27, XlsCategorie = 34,
    XlsPesoRame = 35, XlsValRame = 36, XlsDataVar = 49
};

// The generated cell of an article.
inline QVariant CellaArticolo(const ArticoloXls& a, int c) {
    if (a.celle.contains(c)) return a.celle.value(c);
    switch (c) {
    case XlsSiglaCodice: return a.sigla + a.codice;
    case XlsSigla: return a.sigla;
    case XlsCodice: return a.codice;
    case XlsDescrizione: return QStringLiteral("ARTICOLO ") + a.codice;
    case XlsNpezzi: return 1.0;
    case XlsPrezzo: return a.prezzo;
    case XlsSc1: return 12.5;
    case XlsNetto: return a.prezzo * 0.875;
    case XlsRaee: return 0.25;
    case XlsQtaRaee: return 2.0;
    case XlsRaeeVisible: return QStringLiteral("S");
    case XlsUltAgg: return QDate(2024, 3, 1);
    case XlsCategorie: return QStringLiteral("CAT");
    case XlsValRame: return 9.0;
    case XlsDataVar: return QDate(2024, 2, 1);
    case 7: return QStringLiteral("PZ");
    default: break;
    }
    const kelvara::CampoArticolo& f = kelvara::RecordArticolo[size_t(c)];
    if (f.tipo == kv::FieldType::String) return QVariant(); // empty cell
    return QVariant();
}

// Writes the workbook; empty on success, the error otherwise.
inline QString ScriviListinoXls(const QString& path, const std::vector<ArticoloXls>& righe) {
    kv::XlsWriter w;
    QString e = w.create(path);
    if (!e.isEmpty()) return e;
    for (int c = 0; c < kelvara::NumeroCampiArticolo; ++c)
        w.setText(0, c, QString::fromLatin1(kelvara::RecordArticolo[size_t(c)].nome));
    for (int r = 0; r < int(righe.size()); ++r)
        for (int c = 0; c < kelvara::NumeroCampiArticolo; ++c) {
            const QVariant v = CellaArticolo(righe[size_t(r)], c);
            if (v.isValid() && !v.isNull()) w.setValue(r + 1, c, v);
        }
    return w.close();
}

// n articles of one code, codes "C00001"...
inline std::vector<ArticoloXls> ArticoliXls(const QString& sigla, int n, int da = 1) {
    std::vector<ArticoloXls> v;
    v.reserve(size_t(n));
    for (int i = 0; i < n; ++i) v.push_back({sigla, QStringLiteral("C%1").arg(da + i, 5, 10, QLatin1Char('0'))});
    return v;
}

// Packs the files into the archive (the folder is made); empty on success.
inline QString ZippaFile(const QString& archivio, const QStringList& files) {
    QDir().mkpath(QFileInfo(archivio).absolutePath());
    QString e;
    return kv::zip::create(archivio, files, &e) ? QString() : (e.isEmpty() ? QStringLiteral("zip") : e);
}

} // namespace kvtest
