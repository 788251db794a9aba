/*
 * Makes a throwaway local account with useradd and removes it with userdel. Processes run as that
 * account by dropping the extra groups, the gid and the uid in the child before the program
 * starts. crea fills the name first, then the ids, then the home. The destructor deletes the
 * account whenever a name is set, so the returns after useradd still clean up.
 */
#include "tests/support/AltroUtente.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace kvtest {

std::unique_ptr<AltroUtente> AltroUtente::crea(const QString& radice, QString* perche) {
    // Checks the effective uid, since only root can add users.
    if (::geteuid() != 0) {
        *perche = QStringLiteral("making a second local user needs root: this test is not run");
        return nullptr;
    }
    const QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"), {"/usr/sbin", "/sbin"});
    if (useradd.isEmpty()) {
        *perche = QStringLiteral("useradd is not installed");
        return nullptr;
    }
    std::unique_ptr<AltroUtente> u(new AltroUtente);
    // The process id in the name keeps test runs that overlap from colliding.
    u->nome_ = QStringLiteral("kvprova%1").arg(QCoreApplication::applicationPid());
    u->casa_ = radice + u'/' + u->nome_;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -M skips making the home and -U gives the user a group of its own; the home is made by hand
    // below.
    p.start(useradd, {QStringLiteral("-M"), QStringLiteral("-U"), QStringLiteral("-d"), u->casa_, QStringLiteral("-s"),
                      QStringLiteral("/bin/sh"), u->nome_});
    // Waits at most 60 seconds; the merged output becomes the reason.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *perche = QStringLiteral("useradd failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
        return nullptr;
    }
    const passwd* pw = ::getpwnam(u->nome_.toLatin1().constData());
    if (!pw) {
        *perche = QStringLiteral("the new user is not found");
        return nullptr;
    }
    u->uid_ = pw->pw_uid;
    u->gid_ = pw->pw_gid;
    if (!QDir().mkpath(u->casa_) || !u->dai(u->casa_) ||
        !QFile::setPermissions(u->casa_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *perche = QStringLiteral("cannot make the home of the new user");
        return nullptr; // the destructor removes the user
    }
    return u;
}

AltroUtente::~AltroUtente() {
    if (nome_.isEmpty()) return;
    QProcess p;
    p.start(QStringLiteral("userdel"), {nome_});
    p.waitForFinished(60000);
}

QProcessEnvironment AltroUtente::ambiente(const QProcessEnvironment& extra) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Drops variables that would point the new user's processes at the caller's folders.
    for (const char* k : {"XDG_RUNTIME_DIR", "TMPDIR", "FIREBIRD_LOCK", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(k));
    env.insert(QStringLiteral("HOME"), casa_);
    env.insert(QStringLiteral("USER"), nome_);
    env.insert(QStringLiteral("LOGNAME"), nome_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keys in `extra` override the ones set above.
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    return env;
}

void AltroUtente::avvia(QProcess& p, const QString& programma, const QStringList& argomenti,
                        const QProcessEnvironment& extra) const {
    // Copies the ids so the lambda does not capture `this`.
    const uid_t uid = uid_;
    const gid_t gid = gid_;
    p.setProcessEnvironment(ambiente(extra));
    p.setWorkingDirectory(casa_);
    p.setChildProcessModifier([uid, gid] {
        // Groups and gid are dropped first, while the process is still root, and the uid last. Any
        // failure exits with 126, so the program never runs with leftover privileges.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    });
    p.start(programma, argomenti);
}

bool AltroUtente::dai(const QString& percorso) const {
    QProcess p;
    // Uses the numeric ids, so no name lookup is needed.
    p.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid_).arg(gid_), percorso});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace kvtest
