// CFGDB.txt and the connect-retry-stop sequence of the data module (see UConnessione.h).
#include "database/UConnessione.h"
#include "platform/sys/CartelleUtente.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/TerminationSignals.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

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

QString MessaggioServerNonRisponde(const QString& server, int secondi, const QString& file, const QString& database) {
    const QString perche = secondi > 0 ? QStringLiteral("non ha risposto entro %1 secondi").arg(secondi)
                                       : QStringLiteral("non risponde");
    // A database named "host[/port]:path" without a protocol names its server only in its path.
    QString chi = QStringLiteral("Il server del database \"%1\"").arg(server);
    if (server.isEmpty()) chi = QStringLiteral("Il server del database \"%1\"").arg(database);
    else if (!database.isEmpty() && database != server) chi += QStringLiteral(" (database \"%1\")").arg(database);
    return QStringLiteral("%1 %2.\rControllare il server o le impostazioni in \"%3\".")
        .arg(chi, perche, QDir::toNativeSeparators(file));
}

QString MessaggioCartellaNonScrivibile(const QString& file, int errore) {
    QString t = QStringLiteral("La cartella del programma \"%1\" non è scrivibile").arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    if (errore) t += QStringLiteral(" (%1)").arg(kv::erroreDiSistema(errore));
    return t + QStringLiteral(": le impostazioni di connessione \"%1\" non possono essere scritte.").arg(QDir::toNativeSeparators(file));
}

QString MessaggioImpostazioniPredefinite(const QString& file, const QString& copia, const QString& motivo) {
    QString t = QStringLiteral("Le impostazioni di connessione in \"%1\" non erano utilizzabili").arg(QDir::toNativeSeparators(file));
    if (!motivo.isEmpty()) t += QStringLiteral(" (%1)").arg(motivo);
    t += QStringLiteral(": sono state sostituite con quelle predefinite.");
    if (!copia.isEmpty()) t += QStringLiteral("\rIl file precedente è conservato in \"%1\".").arg(QDir::toNativeSeparators(copia));
    return t;
}

QString MessaggioGuastoConnessione(const QString& motivo, const QString& file) {
    return QStringLiteral("Impossibile connettersi al DB: %1.\rLe impostazioni di connessione in \"%2\" non sono state modificate.")
        .arg(motivo, QDir::toNativeSeparators(file));
}

QString MessaggioImpostazioniIlleggibili(const QString& file, int errore) {
    return QStringLiteral("Impossibile leggere le impostazioni di connessione \"%1\": %2.\rIl file non è stato modificato.")
        .arg(QDir::toNativeSeparators(file), kv::erroreDiSistema(errore));
}

QString ValoreDatabase(const QString& file, const QString& database) {
    auto suUnaRiga = [](const QString& t) { return !t.contains(u'\n') && !t.contains(u'\r'); };
    if (suUnaRiga(database)) return database;
    // A folder whose name holds a line end cannot stand on one line of the file: the database
    // is named from the settings file's folder, where the connection looks for it.
    const QString relativo = QDir(QFileInfo(file).absolutePath()).relativeFilePath(database);
    return suUnaRiga(relativo) ? relativo : database;
}

namespace {

void scriviPredefiniti(kv::IniFile& ini, const QString& file, const QString& sezione, const QString& database,
                       bool cancella) {
    if (cancella && ini.sectionExists(sezione)) ini.eraseSection(sezione);
    ini.write(sezione, QStringLiteral("User_name"), QStringLiteral("SYSDBA"));
    ini.write(sezione, QStringLiteral("Password"), PasswordPredefinita());
    ini.write(sezione, QStringLiteral("DriverID"), QStringLiteral("IB"));
    ini.write(sezione, QStringLiteral("InstanceName"), QString());
    if (!database.isEmpty()) ini.write(sezione, QStringLiteral("Database"), ValoreDatabase(file, database));
}

// 0 when the file can be read (or is not there); otherwise the system's error.
int provaLettura(const QString& file) {
    const QByteArray nome = QFile::encodeName(file);
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    char c;
    const int esito = ::read(fd, &c, 1) < 0 ? errno : 0;
    ::close(fd);
    return esito;
}

QByteArray leggi(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The values of a section, keys in upper case: what a connection takes from it, whatever the
// order, the letter case of the keys and the line ends of the file.
QMap<QString, QString> valoriSezione(const kv::IniFile& ini, const QString& sezione) {
    QMap<QString, QString> m;
    for (const auto& [k, v] : ini.values(sezione)) {
        const QString chiave = k.trimmed().toUpper();
        if (!m.contains(chiave)) m.insert(chiave, v);
    }
    return m;
}

// 0 when the folder of a file can be written, judged by making a file there (a read-only
// mount, a disk shut down after an error, a folder without permission); else the system's error.
int erroreScrittura(const QString& file) { return kv::provaScrittura(QFileInfo(file).absolutePath()); }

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
    scriviPredefiniti(ini, file, sezione, database, cancella);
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
    if (kv::SqlDatabase::isEmbedded(params) && !database.isEmpty() && QDir::isRelativePath(database) &&
        kv::SqlDatabase::serverInPath(database).isEmpty()) { // "host/port:path" names a server, not a file here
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
    QString avviso; // the defaults were written
    // Why the last attempt failed, in Italian words.
    auto motivo = [&conn]() { return kv::fb::failureReason(conn.attachFailure()); };
    auto ferma = [&](const QString& testo) {
        if (dentroDll) {
            QString t = testo;
            if (!conn.lastError().isEmpty()) t += QStringLiteral(" (") + conn.lastError() + u')';
            if (!avviso.isEmpty()) t += u'\r' + avviso;
            throw ErroreConnessione(t.toStdString());
        }
        // A termination signal held until now closes these messages as the user does (no attach
        // may have been made yet to give the program's handler back).
        kv::TerminationSignals::reclaim();
        if (!avviso.isEmpty()) kv::MessageDlg(avviso, kv::MsgType::Information, kv::mbOK);
        kv::MessageDlg(testo, kv::MsgType::Warning, kv::mbOK);
        if (hookTermina()) hookTermina()();
        else std::_Exit(1);
        return false;
    };
    // The stop when no connection can be made: a folder that cannot be written is named, and so
    // is the reason of the last attempt.
    auto fermaDefinitivo = [&]() {
        const int scrittura = erroreScrittura(file);
        const QString perche = conn.isOpen() || conn.attachFailure().ok ? QString() : motivo();
        if (dentroDll) {
            QString t = QStringLiteral("Impossibile connettersi al DB (%1): %2").arg(database, perche.isEmpty() ? conn.lastError() : perche);
            if (scrittura) t += u'\r' + MessaggioCartellaNonScrivibile(file, scrittura);
            if (!avviso.isEmpty()) t += u'\r' + avviso;
            throw ErroreConnessione(t.toStdString());
        }
        QString t = kMessaggioConnessioneFallita;
        if (!perche.isEmpty()) t += QStringLiteral("\rMotivo: %1.").arg(perche);
        if (scrittura) t = MessaggioCartellaNonScrivibile(file, scrittura) + u'\r' + t;
        return ferma(t);
    };
    // Settings that exist and cannot be read are not missing: nothing is written over them.
    if (const int lettura = provaLettura(file)) {
        if (lettura == EMFILE || lettura == ENFILE || lettura == ENOMEM) return ferma(kMessaggioRisorseEsaurite);
        return ferma(MessaggioImpostazioniIlleggibili(file, lettura));
    }
    if (!QFileInfo::exists(file)) {
        kv::IniFile nuovo(file, kCodificaCFGDB);
        scriviPredefiniti(nuovo, file, generale, QString(), false);
        scriviPredefiniti(nuovo, file, sezione, database, false);
        if (!nuovo.save()) return fermaDefinitivo();
    }
    // One attempt: why it failed (None when the connection is open).
    auto tenta = [&](int n) {
        if (tentativi) *tentativi = n;
        if (ConnettiDaIni(conn, file, sezione)) return kv::ConnectFailure::None;
        const kv::ConnectFailure f = conn.connectFailure();
        return f == kv::ConnectFailure::None ? kv::ConnectFailure::Other : f;
    };
    // The attach was cut short by the client library's shutdown (its handler of a termination
    // signal): the program is being ended, nothing is said and nothing is changed.
    auto fermaInterrotta = [&]() {
        if (dentroDll)
            throw ErroreConnessione(
                (QStringLiteral("La connessione al database è stata interrotta (") + conn.lastError() + u')').toStdString());
        if (hookTermina()) hookTermina()();
        else std::_Exit(0);
        return false;
    };
    // Anything but an answer that means wrong settings: the settings are not at fault, the
    // start stops with the reason and the file or folder it concerns.
    auto fermaPer = [&](kv::ConnectFailure f) {
        switch (f) {
        case kv::ConnectFailure::Interrupted: return fermaInterrotta();
        case kv::ConnectFailure::InUse: return ferma(kMessaggioDatabaseInUso);
        case kv::ConnectFailure::NoResources: return ferma(kMessaggioRisorseEsaurite);
        case kv::ConnectFailure::NoAnswer:
            return ferma(MessaggioServerNonRisponde(conn.server(), conn.timedOut() ? conn.connectTimeout() : 0, file,
                                                    kv::sqlParam(conn.params(), QStringLiteral("Database"))));
        default: break;
        }
        QString t = MessaggioGuastoConnessione(motivo(), file);
        if (!dentroDll) {
            if (!conn.lastError().isEmpty()) t += QStringLiteral("\rDettaglio: ") + conn.lastError();
            t += QStringLiteral("\rL'applicazione verrà arrestata.");
        }
        return ferma(t);
    };

    kv::ConnectFailure f = tenta(1);
    if (f == kv::ConnectFailure::None) return true;
    if (f != kv::ConnectFailure::WrongSettings) return fermaPer(f);

    // Settings that name what cannot be used: both sections go back to the defaults, unless they
    // hold them already (the values, whatever the line ends and the order of the keys).
    const QString primoMotivo = motivo();
    const kv::IniFile attuale(file, kCodificaCFGDB);
    kv::IniFile ini(file, kCodificaCFGDB);
    scriviPredefiniti(ini, file, generale, QString(), true);
    scriviPredefiniti(ini, file, sezione, database, true);
    const bool giaPredefinite = valoriSezione(attuale, generale) == valoriSezione(ini, generale) &&
                                valoriSezione(attuale, sezione) == valoriSezione(ini, sezione);
    if (!giaPredefinite) {
        // The user's file is replaced only once its copy is kept, and only said to be replaced
        // once it is.
        const QString copia = conservaCopia(file);
        if ((QFileInfo::exists(file) && copia.isEmpty()) || !ini.save()) return fermaDefinitivo();
        avviso = MessaggioImpostazioniPredefinite(file, copia, primoMotivo);
        f = tenta(2);
        if (f == kv::ConnectFailure::None) {
            kv::MessageDlg(avviso, kv::MsgType::Information, kv::mbOK);
            return true;
        }
        if (f != kv::ConnectFailure::WrongSettings) return fermaPer(f);
    }
    return fermaDefinitivo();
}

} // namespace kelvara
