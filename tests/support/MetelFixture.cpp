/*
 * Builds Metel test inputs. RigaMET places field values at their fixed columns of the record
 * layout, and ArticoloMET makes a repeatable article from a number. The Scrivi functions write
 * those lines as Windows-1252 text after a header line, zip them through a temporary folder, or
 * build raw archives and the manufacturer workbook. Generated files are written out in pieces of
 * about 1 MiB, so large counts never sit in memory whole. The workbook helpers pair
 * IntestazioniAziende with RigaAzienda, whose thirteen values follow the headers' order.
 */
#include "tests/support/MetelFixture.h"

#include "platform/net/Zip.h"
#include "platform/text/Win1252.h"
#include "platform/xls/XlsWriter.h"
#include "update/UTracciatoMET.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

namespace kvtest {

QString RigaMET(const CampiMET& campi) {
    // The line starts as LunghezzaRecordMET spaces, so any field that is not named stays blank.
    QString riga(kelvara::LunghezzaRecordMET, u' ');
    for (const auto& [nome, valore] : campi) {
        for (const auto& c : kelvara::TracciatoArticoloMET) {
            // Names match without regard to letter case; a name given twice is written twice, and
            // the later value overwrites the earlier one.
            if (nome.compare(QLatin1String(c.nome), Qt::CaseInsensitive) != 0) continue;
            // inizio counts from 1: a field with inizio 5 and larghezza 3 given "ABCD" becomes
            // "ABC" at indexes 4 to 6, and a shorter value is padded with spaces to the full
            // width.
            riga.replace(c.inizio - 1, c.larghezza, valore.left(c.larghezza).leftJustified(c.larghezza, u' '));
        }
    }
    return riga;
}

CampiMET ArticoloMET(const QString& sigla, int n) {
    // For n = 5 the code is "C0000005"; every value depends only on sigla and n, so runs repeat
    // exactly.
    const QString codice = QStringLiteral("C%1").arg(n, 7, 10, QLatin1Char('0'));
    // The price in cents lies between 100 and 99999: n = 5 gives 100 + 185 = 285, written below as
    // "2,85".
    const int cent = 100 + (n * 37) % 99900;
    return {
        {"SIGLACODICE", sigla + codice},
        {"SIGLA", sigla},
        {"CODICE", codice},
        {"CODICE2", QStringLiteral("K-") + codice},
        {"QUALIFBARCODE", "E"},
        {"EAN", QStringLiteral("80%1").arg(n, 11, 10, QLatin1Char('0'))},
        {"DESCRIZIONE", QStringLiteral("INTERRUTTORE MAGNETOTERMICO %1 POLI").arg(n % 4 + 1)},
        {"UM", "PZ"},
        {"NPEZZI", QString::number(1 + n % 10)},
        {"PRZPUBBLICO", QStringLiteral("%1,%2").arg(cent / 100).arg(cent % 100, 2, 10, QLatin1Char('0'))},
        {"RAEE", "0,00"},
        {"QTARAEE", "0"},
        {"RAEEVISIBLE", "N"},
        {"ULTAGGIORNAMENTO", "01/03/2014"},
        {"COD_FAMSCO", QStringLiteral("FS%1").arg(n % 50)},
        {"FAMSCO", "FAMIGLIA SCONTO"},
        {"COD_FAMSTAT", QStringLiteral("ST%1").arg(n % 20)},
        {"FAMSTAT", "FAMIGLIA STATISTICA"},
        {"LEADTIME", "1"},
        {"PRODUTTORE", "PRODUTTORE DI PROVA"},
        {"PESORAME", "0,125"},
        {"VALUTA", "EUR"},
        {"KIT", "N"},
        {"STATO", "ATTIVO"},
        {"NLISTINO", "L2014"},
        {"DESCLISTINO", "LISTINO 2014"},
        {"DATAVAR", "15/02/2014"},
        {"DATADECOR", "01/03/2014"},
    };
}

static const char* const kIntestazioneMET = "LISTINO METEL - FILE DI PROVA";

bool ScriviFileMET(const QString& path, const QStringList& righe) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray out = QByteArray(kIntestazioneMET) + "\r\n";
    for (const QString& r : righe) out += kv::toWin1252(r) + "\r\n";
    return f.write(out) == out.size() && f.flush();
}

bool ScriviFileMETGenerato(const QString& path, const QString& sigla, qint64 n) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray buf = QByteArray(kIntestazioneMET) + "\r\n";
    for (qint64 i = 0; i < n; ++i) {
        buf += kv::toWin1252(RigaMET(ArticoloMET(sigla, int(i)))) + "\r\n";
        // The buffer is written out once it passes 1 MiB, which keeps memory bounded however large
        // n is.
        if (buf.size() > (1 << 20)) {
            if (f.write(buf) != buf.size()) return false;
            buf.clear();
        }
    }
    return f.write(buf) == buf.size() && f.flush();
}

static QString zippa(const QString& cartella, const QString& sigla, const std::function<bool(const QString&)>& scrivi) {
    // The text file lives in a temporary folder that is removed when this returns, so only the
    // archive stays in cartella.
    QTemporaryDir tmp;
    if (!tmp.isValid()) return {};
    const QString txt = tmp.path() + u'/' + sigla + QStringLiteral("_MET.txt");
    if (!scrivi(txt)) return {};
    QDir().mkpath(cartella);
    const QString zip = cartella + u'/' + sigla + QStringLiteral("ZIP.zip");
    return kv::zip::create(zip, {txt}) ? zip : QString();
}

QString ScriviZipMET(const QString& cartella, const QString& sigla, const QStringList& righe) {
    return zippa(cartella, sigla, [&](const QString& p) { return ScriviFileMET(p, righe); });
}

QString ScriviZipMETGenerato(const QString& cartella, const QString& sigla, qint64 n) {
    return zippa(cartella, sigla, [&](const QString& p) { return ScriviFileMETGenerato(p, sigla, n); });
}

bool ScriviZipMembri(const QString& archivio, const QList<QPair<QString, QByteArray>>& membri) {
    QFile::remove(archivio);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archivio).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& [nome, dati] : membri) {
        // The source points at the caller's bytes without taking ownership (freep 0), so membri
        // must stay alive until zip_close writes the archive.
        zip_source_t* src = zip_source_buffer(z, dati.constData(), zip_uint64_t(dati.size()), 0);
        // With ZIP_FL_OVERWRITE a name given twice keeps the later member; on any failure the
        // archive is discarded instead of being written.
        if (!src || zip_file_add(z, nome.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

bool ScriviAziendeXls(const QString& path, const QStringList& intestazioni, const QList<QVariantList>& righe) {
    kv::XlsWriter w;
    // create and close each answer an error text, which is empty on success.
    if (!w.create(path).isEmpty()) return false;
    w.addSheet(QStringLiteral("Aziende"));
    for (int c = 0; c < intestazioni.size(); ++c) w.setText(0, c, intestazioni[c]);
    // Row 0 holds the headers, so data row r goes to sheet row r + 1.
    for (int r = 0; r < righe.size(); ++r)
        for (int c = 0; c < righe[r].size(); ++c) w.setValue(r + 1, c, righe[r][c]);
    return w.close().isEmpty();
}

QString ScriviZipAziende(const QString& cartella, const QStringList& intestazioni, const QList<QVariantList>& righe) {
    QTemporaryDir tmp;
    if (!tmp.isValid()) return {};
    const QString xls = tmp.path() + QStringLiteral("/Aziende_Met.xls");
    if (!ScriviAziendeXls(xls, intestazioni, righe)) return {};
    QDir().mkpath(cartella);
    const QString zip = cartella + QStringLiteral("/aziendemetelzip.zip");
    return kv::zip::create(zip, {xls}) ? zip : QString();
}

QStringList IntestazioniAziende() {
    return {"SIGLA", "RAGSOC", "SITO", "SIGLAAZIENDA", "FLGSMF", "ULTAGG", "NLISTINO",
            "DECORRENZA", "DATAULTLIS", "DATAULTFST", "DATAULTFSC", "DATAULTBAR", "URL"};
}

// The values follow IntestazioniAziende: FLGSMF is 1, ULTAGG and the five dates from DECORRENZA to
// DATAULTBAR all take ultagg, and URL is empty.
QVariantList RigaAzienda(const QString& sigla, const QString& ragsoc, const QDate& ultagg) {
    return {sigla, ragsoc, QStringLiteral("www.") + sigla.toLower() + QStringLiteral(".example"), sigla, 1, ultagg,
            QStringLiteral("N") + sigla, ultagg, ultagg, ultagg, ultagg, ultagg, QString()};
}

} // namespace kvtest
