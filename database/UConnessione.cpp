// CFGDB.txt and the connect-retry-stop sequence of the data module (see UConnessione.h).
#include "database/UConnessione.h"
#include "platform/sys/MessageDlg.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace kelvara {

QString PasswordPredefinita() {
    const QByteArray env = qgetenv("KELVARA_DB_PASSWORD");
    return env.isEmpty() ? QString::fromLatin1(kPasswordSpedita) : QString::fromLocal8Bit(env);
}

QString DatabasePredefinito(const QString& prgdir, bool dentroDll) {
    const QString diretto = prgdir + QStringLiteral("/Quillon.FDB");
    const QString scelto = dentroDll ? diretto : prgdir + QStringLiteral("/Archivio/Quillon.FDB");
    return QFileInfo::exists(scelto) ? scelto : diretto;
}

QString MessaggioServerNonRisponde(const QString& server, int secondi, const QString& file) {
    const QString perche = secondi > 0 ? QStringLiteral("non ha risposto entro %1 secondi").arg(secondi)
                                       : QStringLiteral("non risponde");
    return QStringLiteral("Il server del database \"%1\" %2.\rControllare il server o le impostazioni in \"%3\".")
        .arg(server, perche, QDir::toNativeSeparators(file));
}

QString MessaggioImpostazioniPredefinite(const QString& file, const QString& copia) {
    QString t = QStringLiteral("Le impostazioni di connessione in \"%1\" non erano utilizzabili: sono state sostituite "
                               "con quelle predefinite.")
                    .arg(QDir::toNativeSeparators(file));
    if (!copia.isEmpty()) t += QStringLiteral("\rIl file precedente è conservato in \"%1\".").arg(QDir::toNativeSeparators(copia));
    return t;
}

namespace {

void scriviPredefiniti(kv::IniFile& ini, const QString& sezione, const QString& database, bool cancella) {
    if (cancella && ini.sectionExists(sezione)) ini.eraseSection(sezione);
    ini.write(sezione, QStringLiteral("User_name"), QStringLiteral("SYSDBA"));
    ini.write(sezione, QStringLiteral("Password"), PasswordPredefinita());
    ini.write(sezione, QStringLiteral("DriverID"), QStringLiteral("IB"));
    ini.write(sezione, QStringLiteral("InstanceName"), QString());
    if (!database.isEmpty()) ini.write(sezione, QStringLiteral("Database"), database);
}

QByteArray leggi(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps a copy of the user's file before the defaults replace it: CFGDB.txt.bak, or, when that
// holds other settings, the first free CFGDB.txt.bak.2, .bak.3, ... A copy that holds the same
// bytes already is used as it is. The copy's path; empty when none could be made.
QString conservaCopia(const QString& file) {
    if (!QFileInfo::exists(file)) return {};
    const QByteArray attuale = leggi(file);
    for (int n = 1; n < 1000; ++n) {
        const QString copia = file + QStringLiteral(".bak") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        if (!QFileInfo::exists(copia)) return QFile::copy(file, copia) ? copia : QString();
        if (leggi(copia) == attuale) return copia;
    }
    return {};
}

TerminaProcesso& hookTermina() {
    static TerminaProcesso h;
    return h;
}

} // namespace

void ScriviIniConnessione(const QString& file, const QString& sezione, const QString& database, bool cancella) {
    if (sezione.isEmpty()) return;
    kv::IniFile ini(file, kCodificaCFGDB);
    scriviPredefiniti(ini, sezione, database, cancella);
    ini.save(); // a failure is swallowed: the connection attempt reports it
}

bool ParametriDaIni(const QString& file, const QString& sezione, kv::SqlParams& out) {
    QString path = file;
    if (!QFileInfo::exists(path)) {
        path = QCoreApplication::applicationDirPath() + u'/' + file;
        if (!QFileInfo::exists(path)) return false;
    }
    kv::IniFile ini(path, kCodificaCFGDB);
    out.clear();
    for (const auto& [k, v] : ini.values(sezione)) out.emplace_back(k, v);
    for (const char* k : {"User_Name", "Password", "Protocol", "Server", "DriverID", "InstanceName"}) {
        const QString v = ini.read(QStringLiteral("Generale"), QLatin1String(k));
        if (!v.isEmpty()) kv::setSqlParam(out, QLatin1String(k), v);
    }
    return true;
}

bool ConnettiDaIni(kv::SqlDatabase& conn, const QString& file, const QString& sezione) {
    kv::SqlParams params;
    if (!ParametriDaIni(file, sezione, params)) return false;
    // A relative database of the embedded engine is in the program folder (the settings file's),
    // whatever the working folder: the engine and the guard of the program's files then name the
    // same file.
    const QString database = kv::sqlParam(params, QStringLiteral("Database")).trimmed();
    if (kv::SqlDatabase::isEmbedded(params) && !database.isEmpty() && QDir::isRelativePath(database)) {
        const QString cartella = QFileInfo(QFileInfo::exists(file) ? file : QCoreApplication::applicationDirPath() + u'/' + file)
                                     .absolutePath();
        kv::setSqlParam(params, QStringLiteral("Database"), QDir(cartella).absoluteFilePath(database));
    }
    conn.close();
    return conn.open(params) && conn.isOpen();
}

TerminaProcesso setTerminaProcesso(TerminaProcesso hook) {
    TerminaProcesso old = std::move(hookTermina());
    hookTermina() = std::move(hook);
    return old;
}

bool ConnettiConRitentativo(kv::SqlDatabase& conn, const QString& prgdir, const QString& file,
                            const QString& sezione, bool dentroDll, int* tentativi) {
    const QString database = DatabasePredefinito(prgdir, dentroDll);
    const QString generale = QStringLiteral("Generale");
    if (!QFileInfo::exists(file)) {
        ScriviIniConnessione(file, generale, QString(), false);
        ScriviIniConnessione(file, sezione, database, false);
    }
    // One attempt: why it failed (None when the connection is open).
    auto tenta = [&](int n) {
        if (tentativi) *tentativi = n;
        if (ConnettiDaIni(conn, file, sezione)) return kv::ConnectFailure::None;
        const kv::ConnectFailure f = conn.connectFailure();
        return f == kv::ConnectFailure::None ? kv::ConnectFailure::Other : f;
    };
    QString avviso; // the defaults were written
    auto ferma = [&](const QString& motivo) {
        if (dentroDll) {
            QString t = motivo + QStringLiteral(" (") + conn.lastError() + u')';
            if (!avviso.isEmpty()) t += u'\r' + avviso;
            throw ErroreConnessione(t.toStdString());
        }
        if (!avviso.isEmpty()) kv::MessageDlg(avviso, kv::MsgType::Information, kv::mbOK);
        kv::MessageDlg(motivo, kv::MsgType::Warning, kv::mbOK);
        if (hookTermina()) hookTermina()();
        else std::_Exit(1);
        return false;
    };
    // A database in use or a server that did not answer: the settings are not at fault.
    auto fermaPer = [&](kv::ConnectFailure f) {
        if (f == kv::ConnectFailure::InUse) return ferma(kMessaggioDatabaseInUso);
        if (f == kv::ConnectFailure::NoResources) return ferma(kMessaggioRisorseEsaurite);
        return ferma(MessaggioServerNonRisponde(conn.server(), conn.timedOut() ? conn.connectTimeout() : 0, file));
    };

    kv::ConnectFailure f = tenta(1);
    if (f == kv::ConnectFailure::None) return true;
    if (f != kv::ConnectFailure::Other) return fermaPer(f);

    // Unusable settings: both sections go back to the defaults, unless they hold them already.
    kv::IniFile ini(file, kCodificaCFGDB);
    scriviPredefiniti(ini, generale, QString(), true);
    scriviPredefiniti(ini, sezione, database, true);
    if (ini.toBytes() != leggi(file)) {
        const QString copia = conservaCopia(file);
        ini.save();
        avviso = MessaggioImpostazioniPredefinite(file, copia);
        f = tenta(2);
        if (f == kv::ConnectFailure::None) {
            kv::MessageDlg(avviso, kv::MsgType::Information, kv::mbOK);
            return true;
        }
        if (f != kv::ConnectFailure::Other) return fermaPer(f);
    }
    if (dentroDll) {
        QString t = QStringLiteral("Impossibile connettersi al DB (%1): %2").arg(database, conn.lastError());
        if (!avviso.isEmpty()) t += u'\r' + avviso;
        throw ErroreConnessione(t.toStdString());
    }
    return ferma(kMessaggioConnessioneFallita);
}

} // namespace kelvara
