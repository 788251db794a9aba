// Internet helpers: paths, address checks, downloads, zip archives and the companion importer.
#include "database/UInternet.h"

#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "platform/net/Signature.h"
#include "platform/net/Zip.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace {

// Both slash kinds count, so Windows and Unix paths are handled alike.
bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

} // namespace

// Built once on first use and returned by reference, so a change made through it reaches every
// client created afterwards.
kv::HttpOptions& OpzioniInternet() {
    static kv::HttpOptions options = [] {
        kv::HttpOptions o;
        o.connectTimeoutMs = 20000;
        o.stallTimeoutMs = 60000;
        o.userAgent = "InetURL:/1.0";
        return o;
    }();
    return options;
}

QString AccodaPercorso(const QString& cartella, const QString& nome) {
    QString folder = cartella, name = nome;
    // Only one separator is removed on each side: "C:/a//" with "/b" gives "C:/a//b". An empty
    // folder gives "/" followed by the name.
    if (!folder.isEmpty() && isSeparator(folder.back())) folder.chop(1);
    if (!name.isEmpty() && isSeparator(name.front())) name.remove(0, 1);
    return folder + QLatin1Char('/') + name;
}

// The text after the last delimiter, found by scanning from the end. "/x/arch.zip" with "/" gives
// "arch.zip", "/x/" gives empty text, and text without a delimiter comes back whole.
QString UltimoElemento(const QString& testo, const QString& delimitatori) {
    for (qsizetype i = testo.size() - 1; i >= 0; --i)
        if (delimitatori.contains(testo.at(i))) return testo.mid(i + 1);
    return testo;
}

QString UrlConSchema(const QString& url) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString u = url.trimmed();
    return scheme.match(u).hasMatch() ? u : QStringLiteral("http://") + u;
}

// Always reports no cached copy, so callers always go to the network.
bool CercaInCacheUrl(const QString&, QString& fileLocale) {
    fileLocale.clear();
    return false;
}

// Never on, so the reset at the start of scarica never runs.
bool ModoNonConnesso() { return false; }

void ImpostaModoNonConnesso(bool) {}

namespace {

// HEAD, or for a server that does not take HEAD (405, 501) a GET whose body is not read.
kv::HttpResult verifica(kv::HttpClient& client, const QString& indirizzo) {
    kv::HttpResult r = client.head(indirizzo);
    // Only a completed answer of 405 or 501 brings the probe; a connection failure comes back from
    // HEAD as it is.
    if (r.completed && (r.status == 405 || r.status == 501)) r = client.probe(indirizzo);
    return r;
}

// Only 200 and 302 pass; 301, 204 and any other code fail the check.
bool risponde(const kv::HttpResult& r) { return r.completed && (r.status == 200 || r.status == 302); }

// The address check, then the download; the reason of a failure in errore.
bool scarica(const QString& url, const QString& destinazione, QString* errore) {
    if (ModoNonConnesso()) ImpostaModoNonConnesso(false);
    const QString indirizzo = UrlConSchema(url);
    kv::HttpClient client(OpzioniInternet());
    kv::HttpResult r = verifica(client, indirizzo);
    if (risponde(r)) {
        r = client.get(indirizzo, destinazione);
    } else if (r.error.isEmpty()) {
        r.error = QStringLiteral("%1 answered %2").arg(QUrl(indirizzo).toDisplayString(QUrl::RemoveUserInfo)).arg(r.status);
    }
    // On success the error text is cleared.
    if (errore) *errore = r.saved ? QString() : r.error;
    return r.saved;
}

} // namespace

bool VerificaUrl(const QString& url) {
    kv::HttpClient client(OpzioniInternet());
    return risponde(verifica(client, UrlConSchema(url)));
}

bool ScaricaFileUrl(const QString& url, const QString& destinazione) { return scarica(url, destinazione, nullptr); }

bool ScaricaEScompattaZip(const QString& url, const QString& cartella, QString* errore) {
    if (errore) errore->clear();
    // The archive goes to a folder of its own under the temporary folder, never beside the program.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("kelvara-zip-XXXXXX")));
    if (!work.isValid()) return false;
    QString name = UltimoElemento(QUrl(UrlConSchema(url)).path(), QStringLiteral("/"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("download.zip");
    const QString archive = work.filePath(name);
    if (!scarica(url, archive, errore)) return false;
    const bool ok = kv::zip::extractAll(archive, cartella);
    // The archive is removed whether or not extraction worked; the work folder goes when work
    // leaves scope.
    QFile::remove(archive);
    return ok;
}

kv::LowSpeedLimit LeggiVelocitaMinima(const QString& fileConfigurazione) {
    const kv::IniFile ini(fileConfigurazione, kelvara::kCodificaCFGDB);
    auto numero = [&](const char* env, const char* chiave, qint64 predefinito) {
        // The environment variable wins over the file. Text that is not a number, or a negative
        // value, gives the default: "abc" and "-5" give the default, "2048" gives 2048.
        QString v = qEnvironmentVariable(env).trimmed();
        if (v.isEmpty()) v = ini.read(QStringLiteral("Download"), QLatin1String(chiave)).trimmed();
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok && n >= 0 ? n : predefinito;
    };
    const kv::LowSpeedLimit predefinito;
    kv::LowSpeedLimit l;
    l.bytesPerSecond = numero("KELVARA_VELOCITA_MINIMA", "VelocitaMinima", predefinito.bytesPerSecond);
    // Capped at 24*3600 = 86400 before narrowing to int, so a huge configured value cannot
    // overflow.
    l.seconds = int(std::min<qint64>(numero("KELVARA_SECONDI_VELOCITA_MINIMA", "SecondiVelocitaMinima", predefinito.seconds),
                                     24 * 3600));
    return l;
}

QString CartellaImportatore(const QString& cartellaProgramma) {
    // An empty program folder gives an empty path, not one relative to the current folder.
    return cartellaProgramma.isEmpty() ? QString() : QDir(cartellaProgramma).filePath(QLatin1String(kQuendarCartella));
}

QString FileImportatore(const QString& cartellaProgramma) {
    const QString c = CartellaImportatore(cartellaProgramma);
    return c.isEmpty() ? QString() : QDir(c).filePath(QLatin1String(kQuendarExe));
}

QString ChiavePubblicaAggiornamenti() {
    const QString prg = DMQuillon ? DMQuillon->PRGDIR : QString();
    QString path = QStringLiteral("Aggiornamento.pem");
    if (DMQuillon) {
        const kv::IniFile ini(DMQuillon->FILE_CONFIGURAZIONE, kelvara::kCodificaCFGDB);
        path = ini.read(QStringLiteral("Aggiornamento"), QStringLiteral("ChiavePubblica"), path).trimmed();
    }
    // A relative key path from the configuration, or the default name, is taken inside the program
    // folder.
    return QDir::isAbsolutePath(path) ? path : QDir(prg).filePath(path);
}

namespace {

// Why a member of the importer's archive may not be unpacked to target, empty when it may: a
// name that stands for a file of the program (whatever folder it lands in), a target that is a
// link or a file no download may replace.
QString membroRifiutato(const QString& membro, const QString& target, const QString& cartellaProgramma,
                        const QString& chiave) {
    QString m = membro;
    // Backslashes become slashes so that fileName() takes the last part of a Windows-style member
    // name as well.
    m.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString nome = QFileInfo(m).fileName();
    QStringList riservati{QStringLiteral("CFGDB.txt"), QStringLiteral("Aggiornamento.pem"), QFileInfo(chiave).fileName()};
    if (QCoreApplication::instance()) riservati << QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The files of the program folder (the importer's own executable may be there from before).
    const QFileInfoList programma = QDir(cartellaProgramma).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    // Every file of the program folder joins the reserved names except the importer executable.
    // The comparison ignores case, so a member "cfgdb.TXT" is refused.
    for (const QFileInfo& f : programma)
        if (f.fileName().compare(QLatin1String(kQuendarExe), Qt::CaseInsensitive) != 0) riservati << f.fileName();
    for (const QString& r : riservati)
        if (!r.isEmpty() && nome.compare(r, Qt::CaseInsensitive) == 0)
            return QStringLiteral("has the name of a file of the program");
    // A link is refused even when its name is free, since writing through it would reach another
    // file.
    if (QFileInfo(target).isSymLink()) return QStringLiteral("would be written through a link");
    const QString rifiuto = kv::destinationRefusal(target);
    if (!rifiuto.isEmpty()) return QStringLiteral("would replace a file of the program: ") + rifiuto;
    return {};
}

} // namespace

QString ScaricaQuendar(const QString& indirizzoServer, const QString& cartellaProgramma,
                       const std::function<int(const QString&)>& contaProcessi, const QString& chiave,
                       QString* errore) {
    // Sets the reason and gives the answer in one step.
    auto esito = [errore](const QString& risposta, const QString& perche) {
        if (errore) *errore = perche;
        return risposta;
    };
    const QString exe = QString::fromLatin1(kQuendarExe);
    // A counter passed by the caller replaces ContaProcessi.
    const int running = contaProcessi ? contaProcessi(exe) : ContaProcessi(exe);
    // A running importer answers empty text, not "ERR", so a busy importer is told apart from a
    // failure.
    if (running > 0) return esito(QString(), QStringLiteral("Il modulo di importazione è in esecuzione"));
    QString server = indirizzoServer.trimmed();
    while (server.endsWith(QLatin1Char('/'))) server.chop(1);
    if (server.isEmpty() || cartellaProgramma.isEmpty())
        return esito(QStringLiteral("ERR"), QStringLiteral("Indirizzo del server o cartella del programma mancante"));
    const QString url = server + QLatin1String(kQuendarZipPath);
    const QString chiavePubblica = chiave.isEmpty() ? ChiavePubblicaAggiornamenti() : chiave;

    // The archive and its signature go to a folder of their own under the temporary folder.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("kelvara-quendar-XXXXXX")));
    if (!work.isValid()) return esito(QStringLiteral("ERR"), QStringLiteral("Cartella temporanea non disponibile"));
    const QString archivio = work.filePath(QStringLiteral("Quendar.zip"));
    QString perche;
    // ScaricaFileUrl is handed over as the fetch step; only a verified archive goes on to
    // extraction.
    switch (kv::downloadSigned(ScaricaFileUrl, url, archivio, chiavePubblica, &perche)) {
    case kv::SignedDownload::NotDownloaded:
        return esito(QStringLiteral("ERR"), QStringLiteral("Download non riuscito: ") + url);
    case kv::SignedDownload::NotVerified:
        return esito(QStringLiteral("ERR"), QStringLiteral("Archivio non firmato dal produttore: ") + perche);
    case kv::SignedDownload::Verified: break;
    }

    kv::zip::ExtractOptions opzioni;
    opzioni.restoreExecutable = true;
    // Each member is checked against the reserved names and against its target before it is
    // unpacked.
    opzioni.refuse = [&](const QString& membro, const QString& target) {
        return membroRifiutato(membro, target, cartellaProgramma, chiavePubblica);
    };
    // All or nothing: unpacked beside the importer's folder and swapped in only when whole.
    if (!kv::zip::extractReplacing(archivio, CartellaImportatore(cartellaProgramma), opzioni, &perche))
        return esito(QStringLiteral("ERR"), perche);
    // Success leaves an empty reason.
    return esito(QStringLiteral("OK"), QString());
}
