#include "database/UTableToXLS.h"

#include "database/UGauge.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"
#include "platform/xls/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <vector>
#include <zip.h>

namespace {

const QString kErroreZip = QStringLiteral("Esportazione non riuscita.");

QString soloCaratteri(const QString& testo, const QString& ammessi) {
    QString r;
    for (QChar c : testo)
        if (ammessi.contains(c)) r += c;
    return r;
}

// Packs the workbooks into a new archive at path, which replaces an existing one only when
// complete (the library writes beside it and renames). A failure leaves the earlier archive.
bool zippaWorkbook(const QString& path, const QStringList& files) {
    if (!kv::destinationRefusal(path).isEmpty()) return false;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    bool ok = true;
    for (const QString& f : files) {
        zip_source_t* src = zip_source_file(z, QFile::encodeName(f).constData(), 0, -1);
        if (!src) {
            ok = false;
            break;
        }
        const QByteArray name = QFileInfo(f).fileName().toUtf8();
        if (zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            ok = false;
            break;
        }
    }
    if (ok && zip_close(z) != 0) ok = false;
    if (!ok && z) zip_discard(z);
    return ok;
}

// Writes one dataset row's data fields as cells of a sheet row.
void scriviRiga(kv::XlsWriter& w, kv::DataSet& D, const std::vector<int>& campi, int riga) {
    for (int c = 0; c < static_cast<int>(campi.size()); ++c) {
        const kv::FieldDef& f = D.field(campi[c]);
        const QVariant v = D.value(campi[c]);
        if (v.isNull()) continue;
        switch (f.type) {
        case kv::FieldType::Integer:
        case kv::FieldType::LargeInt:
        case kv::FieldType::Float:
        case kv::FieldType::Money: {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok) w.setNumber(riga, c, d);
            else w.setText(riga, c, v.toString());
            break;
        }
        case kv::FieldType::Date:
            if (v.typeId() == QMetaType::QDateTime) w.setDate(riga, c, v.toDateTime().date());
            else w.setDate(riga, c, v.toDate());
            break;
        case kv::FieldType::DateTime:
            if (v.typeId() == QMetaType::QDate) w.setDate(riga, c, v.toDate());
            else w.setDateTime(riga, c, v.toDateTime());
            break;
        case kv::FieldType::Boolean: w.setNumber(riga, c, v.toBool() ? 1 : 0); break;
        case kv::FieldType::Blob: break;
        default: w.setText(riga, c, v.toString()); break;
        }
    }
}

} // namespace

QString NomeArchivioXLS(int tipo, const QString& sigla, const QString& baseName) {
    const QString codice = soloCaratteri(sigla.trimmed().toUpper(),
                                         QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-"));
    switch (tipo) {
    case TipoElenco: return QStringLiteral("ELENCO.zip");
    case TipoMetelSmall: return codice + QStringLiteral("_Small_1Y.zip");
    case TipoMetelFull: return codice + QStringLiteral("_Full_1Y.zip");
    case TipoSpeciale: return codice + QStringLiteral("_LOrvik.zip");
    case TipoIdro: return codice + QStringLiteral("_IdroOrvik.zip");
    default: return baseName + QStringLiteral(".zip");
    }
}

RisultatoTableToXLS TableToXLS(kv::DataSet& D, QString& dir_dest, QString& file_dest, bool zippa, int tipo,
                               const QString& sigla, int righePerFile) {
    RisultatoTableToXLS r;
    if (righePerFile <= 0 || righePerFile > kv::XlsWriter::MaxRows - 1) righePerFile = RigheXLSPerFile;

    // 1. The destination folder.
    if (dir_dest.isEmpty() || !QFileInfo(dir_dest).isDir())
        dir_dest = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    // 2. The destination name.
    if (file_dest.isEmpty()) {
        kv::FileChooserRequest req;
        req.save = true;
        req.title = QStringLiteral("Seleziona il file XLS di destinazione:");
        req.folder = dir_dest;
        req.fileName = soloCaratteri(QStringLiteral("esporta_in_").toUpper(),
                                     QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_")) +
                       QStringLiteral(".XLS");
        req.filterDescription = QStringLiteral("File MS Excel");
        req.filterMask = QStringLiteral("*.xls");
        const QString scelto = kv::chooseFile(req);
        if (scelto.isEmpty()) {
            r.esito = EsitoTableToXLS::Annullata;
            return r;
        }
        const QFileInfo fi(scelto);
        file_dest = fi.fileName();
        dir_dest = fi.absolutePath();
    }
    // Only the name counts: the workbooks go in the destination folder and nowhere else.
    const QString base = QFileInfo(file_dest).completeBaseName();
    const QDir cartella(dir_dest);

    // The data fields, in field order (calculated fields are left out).
    std::vector<int> campi;
    for (int i = 0; i < D.fieldCount(); ++i)
        if (!D.field(i).calculated && static_cast<int>(campi.size()) < kv::XlsWriter::MaxColumns) campi.push_back(i);

    if (!D.isOpen() || !D.first()) {
        if (D.isError()) {
            kv::MessageDlg(D.errorText(), kv::MsgType::Error);
            r.esito = EsitoTableToXLS::ErroreScrittura;
            return r;
        }
        r.esito = EsitoTableToXLS::Vuota;
        return r;
    }

    // 3. The progress window: the code of the last row in its caption, with the cancel button
    // except for the catalogue.
    const int totale = D.recordCount();
    QString caption = QStringLiteral("Esportazione sigle...");
    if (tipo != TipoElenco) {
        QString ultima;
        const int iSigla = D.fieldIndex(QStringLiteral("SIGLA"));
        if (iSigla >= 0)
            for (bool ok = D.first(); ok && !D.eof(); ok = D.next()) ultima = D.value(iSigla).toString();
        caption = QStringLiteral("Esportazione sigla: \"%1\"").arg(ultima);
    }
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, nullptr, totale, caption, tipo != TipoElenco);

    // 4. The rows, a new workbook every righePerFile rows.
    kv::XlsWriter w;
    int numero = 0;
    int nelFile = 0;
    QString errore;
    bool interrotta = false;
    auto chiudiWorkbook = [&]() {
        if (!w.isOpen()) return;
        const QString e = w.close();
        if (e.isEmpty()) r.workbook << cartella.filePath(base + QLatin1Char('_') + QString::number(numero) + QStringLiteral(".XLS"));
        else if (errore.isEmpty()) errore = e;
    };
    for (bool ok = D.first(); ok && !D.eof(); ok = D.next()) {
        if (!w.isOpen()) {
            ++numero;
            const QString nome = cartella.filePath(base + QLatin1Char('_') + QString::number(numero) + QStringLiteral(".XLS"));
            // An earlier workbook of that name is replaced only once the new one is complete.
            const QString rifiuto = w.create(nome);
            if (!rifiuto.isEmpty()) {
                errore = rifiuto;
                break;
            }
            w.addSheet(QStringLiteral("Foglio1"));
            for (int c = 0; c < static_cast<int>(campi.size()); ++c) w.setText(0, c, D.field(campi[c]).name.toUpper());
            nelFile = 0;
        }
        scriviRiga(w, D, campi, ++nelFile);
        ++r.righe;
        if (nelFile >= righePerFile) chiudiWorkbook();
        AvanzaGauge(gauge);
        kv::pumpEvents();
        if (!errore.isEmpty()) break;
        if (gauge && gauge->cancelled()) {
            interrotta = true;
            break;
        }
    }

    // 5. The last workbook; rows that could not be read fail the export, and the workbook they
    // were going to is dropped (an earlier file of its name stays as it was).
    if (D.isError() && errore.isEmpty()) {
        errore = D.errorText();
        w.discard();
    }
    chiudiWorkbook();
    ChiudiGauge(gauge);

    if (!errore.isEmpty()) {
        kv::MessageDlg(errore, kv::MsgType::Error);
        r.esito = EsitoTableToXLS::ErroreScrittura;
        return r;
    }
    if (interrotta) {
        // What was written stays as it is, but a partial list is never packed as a complete one.
        r.esito = EsitoTableToXLS::Interrotta;
        return r;
    }

    // 6. The archive.
    if (zippa && !r.workbook.isEmpty() && QFile::exists(r.workbook.last())) {
        const QString archivio = cartella.filePath(NomeArchivioXLS(tipo, sigla, base));
        if (!zippaWorkbook(archivio, r.workbook)) {
            kv::MessageDlg(kErroreZip, kv::MsgType::Error);
            r.esito = EsitoTableToXLS::ErroreZip;
            return r;
        }
        r.archivio = archivio;
    }
    r.esito = EsitoTableToXLS::Completata;
    return r;
}
