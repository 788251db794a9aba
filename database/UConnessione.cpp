#include "database/UConnessione.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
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

void ScriviIniConnessione(const QString& file, const QString& sezione, const QString& database, bool cancella) {
    if (sezione.isEmpty()) return;
    kv::IniFile ini(file);
    if (cancella && ini.sectionExists(sezione)) ini.eraseSection(sezione);
    ini.write(sezione, QStringLiteral("User_name"), QStringLiteral("SYSDBA"));
    ini.write(sezione, QStringLiteral("Password"), PasswordPredefinita());
    ini.write(sezione, QStringLiteral("DriverID"), QStringLiteral("IB"));
    ini.write(sezione, QStringLiteral("InstanceName"), QString());
    if (!database.isEmpty()) ini.write(sezione, QStringLiteral("Database"), database);
    ini.save(); // a failure is swallowed: the connection attempt reports it
}

bool ParametriDaIni(const QString& file, const QString& sezione, kv::SqlParams& out) {
    QString path = file;
    if (!QFileInfo::exists(path)) {
        path = QCoreApplication::applicationDirPath() + u'/' + file;
        if (!QFileInfo::exists(path)) return false;
    }
    kv::IniFile ini(path);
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
    conn.close();
    return conn.open(params) && conn.isOpen();
}

namespace {
TerminaProcesso& hookTermina() {
    static TerminaProcesso h;
    return h;
}
} // namespace

TerminaProcesso setTerminaProcesso(TerminaProcesso hook) {
    TerminaProcesso old = std::move(hookTermina());
    hookTermina() = std::move(hook);
    return old;
}

bool ConnettiConRitentativo(kv::SqlDatabase& conn, const QString& prgdir, const QString& file,
                            const QString& sezione, bool dentroDll, int* tentativi) {
    const QString database = DatabasePredefinito(prgdir, dentroDll);
    if (!QFileInfo::exists(file)) {
        ScriviIniConnessione(file, QStringLiteral("Generale"), QString(), false);
        ScriviIniConnessione(file, sezione, database, false);
    }
    if (tentativi) *tentativi = 1;
    if (ConnettiDaIni(conn, file, sezione)) return true;

    // The user's settings are kept before the defaults replace them.
    if (QFileInfo::exists(file)) {
        const QString bak = file + QStringLiteral(".bak");
        QFile::remove(bak);
        QFile::copy(file, bak);
    }
    ScriviIniConnessione(file, QStringLiteral("Generale"), QString(), true);
    ScriviIniConnessione(file, sezione, database, true);
    if (tentativi) *tentativi = 2;
    if (ConnettiDaIni(conn, file, sezione)) return true;

    if (dentroDll)
        throw ErroreConnessione(QStringLiteral("Impossibile connettersi al DB (%1): %2")
                                    .arg(database, conn.lastError()).toStdString());
    kv::MessageDlg(kMessaggioConnessioneFallita, kv::MsgType::Warning, kv::mbOK);
    if (hookTermina()) hookTermina()();
    else std::_Exit(1);
    return false;
}

} // namespace kelvara
