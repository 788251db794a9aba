// The maker's messages, shown once per window at its first activation: web addresses are opened,
// files are downloaded to the temporary folder and opened (a program only with the maker's
// signature), and the last message seen is written back.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "database/UDownload.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "database/UMessaggi.h"
#include "mainwindow/UMessaggiPresenti.h"
#include "platform/net/Signature.h"
#include "platform/sys/MessageDlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The extension of an address's file name, with its point; empty when it has none or holds
// anything but letters and digits.
QString estensione(const QString& indirizzo) {
    const QUrl url(indirizzo);
    const QString nome = QFileInfo(url.isValid() && !url.path().isEmpty() ? url.path() : indirizzo).fileName();
    const int punto = nome.lastIndexOf(QLatin1Char('.'));
    if (punto < 0) return {};
    const QString ext = nome.mid(punto + 1);
    if (ext.isEmpty() || ext.size() > 10) return {};
    for (QChar c : ext)
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) return {};
    return QLatin1Char('.') + ext;
}

bool indirizzoWeb(const QString& s) {
    return s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

void TWMainListini::VerificaMessaggi() {
    if (MessaggiVerificati) return;
    MessaggiVerificati = true;
    const QString p = progetto();
    if (!DMQuillon || p == QLatin1String("ZELVO") || p == QLatin1String("BRENTI") || p == QLatin1String("KORMEL") ||
        p == QLatin1String("DRAVO"))
        return;

    int n = 0, m = 0;
    CiSonoMessaggi(*DMQuillon, n, m, false);
    if (m > 0) {
        TForm7 domanda(this);
        if (domanda.exec() != kv::mrYes) m = 0;
    }
    if (n + m <= 0) return;

    kv::MemTable& t = TMemMessaggi(*DMQuillon);
    int k = 0;
    for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) {
        if (m == 0 && t.value(QStringLiteral("FACOLTATIVO")).toInt() == 1) continue;
        const QString messaggio = t.text(QStringLiteral("MESSAGGIO")).trimmed();
        if (t.value(QStringLiteral("TIPOMESS")).toInt() == 1) {
            ++k;
            if (DMQuillon->CartellaTemporanea.isEmpty() || !indirizzoWeb(messaggio)) continue;
            QDir().mkpath(DMQuillon->CartellaTemporanea);
            const QString file = QDir(DMQuillon->CartellaTemporanea)
                                     .filePath(QStringLiteral("MESS_") + QString::number(k) + estensione(messaggio));
            QFile::remove(file);
            TDownload d;
            if (!d.DoDownload(messaggio, file) || !QFileInfo::exists(file)) continue;
            // A program is opened only with the maker's signature.
            auto scarica = [&d](const QString& u, const QString& f) {
                return d.DoDownload(u, f, nullptr, TDownload::pbBarra);
            };
            if (FileEseguibile(file) &&
                !kv::checkDownloadSignature(scarica, messaggio, file, ChiavePubblicaAggiornamenti()))
                continue;
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        } else if (indirizzoWeb(messaggio)) {
            QDesktopServices::openUrl(QUrl(messaggio));
        }
    }

    QVariantList campi{QStringLiteral("MAXRIGHE")};
    if (!EseguiTxQuery(t, QStringLiteral("select MAX(ID) as MAXRIGHE from DATASET"), {}, {}, &campi)) return;
    QString errore;
    if (DMQuillon->Connessione && !ScriviUltimoMessaggio(*DMQuillon->Connessione, campi.value(0).toInt(), &errore))
        kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
}
