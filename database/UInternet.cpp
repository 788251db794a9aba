#include "database/UInternet.h"

#include "database/UFunzioniUtili_Sistema.h"
#include "platform/net/Zip.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

} // namespace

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
    if (!folder.isEmpty() && isSeparator(folder.back())) folder.chop(1);
    if (!name.isEmpty() && isSeparator(name.front())) name.remove(0, 1);
    return folder + QLatin1Char('/') + name;
}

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

bool CercaInCacheUrl(const QString&, QString& fileLocale) {
    fileLocale.clear();
    return false;
}

bool ModoNonConnesso() { return false; }

void ImpostaModoNonConnesso(bool) {}

bool VerificaUrl(const QString& url) {
    kv::HttpClient client(OpzioniInternet());
    const QString indirizzo = UrlConSchema(url);
    kv::HttpResult r = client.head(indirizzo);
    // A server that does not take HEAD (405, 501) is asked with a GET whose body is not read.
    if (r.completed && (r.status == 405 || r.status == 501)) r = client.probe(indirizzo);
    return r.completed && (r.status == 200 || r.status == 302);
}

bool ScaricaFileUrl(const QString& url, const QString& destinazione) {
    if (ModoNonConnesso()) ImpostaModoNonConnesso(false);
    if (!VerificaUrl(url)) return false;
    kv::HttpClient client(OpzioniInternet());
    return client.get(UrlConSchema(url), destinazione).saved;
}

bool ScaricaEScompattaZip(const QString& url, const QString& cartella) {
    // The archive goes to a folder of its own under the temporary folder, never beside the program.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("kelvara-zip-XXXXXX")));
    if (!work.isValid()) return false;
    QString name = UltimoElemento(QUrl(UrlConSchema(url)).path(), QStringLiteral("/"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("download.zip");
    const QString archive = work.filePath(name);
    if (!ScaricaFileUrl(url, archive)) return false;
    const bool ok = kv::zip::extractAll(archive, cartella);
    QFile::remove(archive);
    return ok;
}

QString ScaricaQuendar(const QString& indirizzoServer, const QString& cartellaProgramma,
                       const std::function<int(const QString&)>& contaProcessi) {
    const QString exe = QString::fromLatin1(kQuendarExe);
    const int running = contaProcessi ? contaProcessi(exe) : ContaProcessi(exe);
    if (running > 0) return QString();
    QString server = indirizzoServer.trimmed();
    while (server.endsWith(QLatin1Char('/'))) server.chop(1);
    if (server.isEmpty() || cartellaProgramma.isEmpty()) return QStringLiteral("ERR");
    return ScaricaEScompattaZip(server + QLatin1String(kQuendarZipPath), cartellaProgramma) ? QStringLiteral("OK")
                                                                                          : QStringLiteral("ERR");
}
