// The user's own folder for sockets and lock files on a machine shared with other users, and a
// folder's writability judged by a real attempt (a read-only mount, a disk shut down after an
// error, where access() still says yes).
#include "platform/sys/CartelleUtente.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Montaggi.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets environment variables for the life of the object, and puts them back.
class Ambiente {
public:
    // Records a variable's value only the first time its name is set, so setting the same name
    // twice still restores what was there before the object existed.
    void imposta(const char* nome, const QString& valore) {
        if (!salvati_.contains(QLatin1String(nome)))
            salvati_.insert(QLatin1String(nome), qEnvironmentVariableIsSet(nome) ? std::optional<QByteArray>(qgetenv(nome))
                                                                                : std::nullopt);
        // A null QString unsets the variable rather than setting it to an empty value; the case
        // loop uses this to drop XDG_RUNTIME_DIR when there is no runtime folder.
        if (valore.isNull()) qunsetenv(nome);
        else qputenv(nome, QFile::encodeName(valore));
    }
    // Each saved name is restored: a saved value is put back, and a name that was unset before is
    // unset again.
    ~Ambiente() {
        for (auto it = salvati_.cbegin(); it != salvati_.cend(); ++it) {
            const QByteArray nome = it.key().toLatin1();
            if (it.value()) qputenv(nome.constData(), *it.value());
            else qunsetenv(nome.constData());
        }
    }

private:
    // Name to the value it had before the first imposta; nullopt means the variable was not set
    // then.
    QMap<QString, std::optional<QByteArray>> salvati_;
};

// lstat reports a link's own mode, not its target's. The 07777 mask keeps the setuid, setgid and
// sticky bits as well as rwx. A missing path gives 0, so a folder closed to others compares as
// 0700.
mode_t Permessi(const QString& percorso) {
    struct stat st {};
    return ::lstat(QFile::encodeName(percorso).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(CartelleUtente, ThePrivateFolderIsTheUsersOwnAndClosedToOthers) {
    // Stands in for each "UID" in the expected paths, e.g. "tmp/kelvara-1000/wm" for euid 1000.
    const QString uid = QString::number(::geteuid());
    struct Caso {
        const char* nome;
        // Prepares the runtime, temporary and home folders under `r`; false: skipped with *perche.
        std::function<bool(const QString& r, QString* perche)> prepara;
        const char* attesa; // the folder chosen, under r ("" when none: the reason is given)
    };
    // False when either the mkpath or the chmod fails; perche then stays empty, so the loop
    // reports a failure rather than a skip.
    auto cartella = [](const QString& p, QFile::Permissions permessi) {
        return QDir().mkpath(p) && QFile::setPermissions(p, permessi);
    };
    // 0700.
    const auto soloProprietario = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // 0755: others can read and enter the folder but cannot write to it.
    const auto aperta = soloProprietario | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const Caso casi[] = {
        {"the runtime folder, the user's own and closed",
         [&](const QString& r, QString*) { return cartella(r + "/run", soloProprietario); }, "run/kelvara/wm"},
        {"a runtime folder open to others is passed over, and left as it is",
         [&](const QString& r, QString*) { return cartella(r + "/run", aperta); }, "tmp/kelvara-UID/wm"},
        {"a runtime folder that is a link is passed over",
         [&](const QString& r, QString*) {
             // The link's target alone would qualify (0700), so the expected temporary folder
             // shows that the link itself is refused.
             return cartella(r + "/vera", soloProprietario) && QFile::link(r + "/vera", r + "/run");
         },
         "tmp/kelvara-UID/wm"},
        {"the user's own folder in the temporary folder, open to others: closed and used",
         [&](const QString& r, QString*) { return cartella(r + "/tmp/kelvara-" + QString::number(::geteuid()), aperta); },
         "tmp/kelvara-UID/wm"},
        {"a link in its place (made by someone else) is passed over",
         [&](const QString& r, QString*) {
             return cartella(r + "/altrui", soloProprietario) && QDir().mkpath(r + "/tmp") &&
                    QFile::link(r + "/altrui", r + "/tmp/kelvara-" + QString::number(::geteuid()));
         },
         "casa/.kelvara-UID/wm"},
        {"a file in its place is passed over",
         [&](const QString& r, QString*) {
             return QDir().mkpath(r + "/tmp") && kvtest::ScriviFile(r + "/tmp/kelvara-" + QString::number(::geteuid()), "x");
         },
         "casa/.kelvara-UID/wm"},
        {"a folder of another user in its place is passed over",
         [&](const QString& r, QString* perche) {
             // Handing the folder to another owner needs chown, which only root may do; returning
             // false with a reason makes the loop print a skip.
             if (::geteuid() != 0) {
                 *perche = QStringLiteral("giving a folder to another user needs root");
                 return false;
             }
             const QString f = r + "/tmp/kelvara-" + QString::number(::geteuid());
             return cartella(f, aperta | QFile::WriteOther | QFile::WriteGroup) &&
                    ::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0;
         },
         "casa/.kelvara-UID/wm"},
        {"nowhere of the user's own",
         [&](const QString& r, QString*) {
             // Both the temporary and home candidates are plain files, so no folder can be chosen
             // and only a reason comes back.
             return QDir().mkpath(r + "/tmp") && kvtest::ScriviFile(r + "/tmp/kelvara-" + QString::number(::geteuid()), "x") &&
                    kvtest::ScriviFile(r + "/casa/.kelvara-" + QString::number(::geteuid()), "x");
         },
         ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // A fresh root for each case, removed when the iteration ends.
        QTemporaryDir radice;
        const QString r = radice.path();
        QString perche;
        // Home exists in every case, and tmp is made only after prepara, since some cases build
        // their own tmp entry first; mkpath succeeds on a folder that already exists.
        QDir().mkpath(r + "/casa");
        if (!c.prepara(r, &perche)) {
            if (perche.isEmpty()) ADD_FAILURE() << "cannot prepare the case";
            else std::printf("[ SKIPPED  ] %s: %s\n", c.nome, qPrintable(perche));
            continue;
        }
        QDir().mkpath(r + "/tmp");
        const mode_t runtimePrima = Permessi(r + "/run");
        // Declared after radice, so it is destroyed first and the environment is back before the
        // temporary root goes.
        Ambiente a;
        a.imposta("XDG_RUNTIME_DIR", QFileInfo::exists(r + "/run") ? r + "/run" : QString());
        a.imposta("TMPDIR", r + "/tmp");
        a.imposta("HOME", r + "/casa");
        QString motivo;
        const QString scelta = kv::cartellaPrivata(QStringLiteral("wm"), &motivo);
        const QString attesa = QString::fromLatin1(c.attesa).replace(QLatin1String("UID"), uid);
        if (attesa.isEmpty()) {
            EXPECT_TRUE(scelta.isEmpty()) << scelta.toStdString();
            EXPECT_FALSE(motivo.isEmpty());
            continue;
        }
        EXPECT_EQ(scelta, r + u'/' + attesa) << motivo.toStdString();
        // Closed to everybody else, the folder above it too.
        EXPECT_EQ(Permessi(scelta), mode_t(0700));
        EXPECT_EQ(Permessi(QFileInfo(scelta).absolutePath()), mode_t(0700));
        EXPECT_EQ(Permessi(r + "/run"), runtimePrima) << "the runtime folder is never changed";
        // Every program of the user works out the same folder.
        EXPECT_EQ(kv::cartellaPrivata(QStringLiteral("wm")), scelta);
    }
}

TEST(CartelleUtente, AFolderIsWritableOnlyWhenAFileCanReallyBeMadeThere) {
    QTemporaryDir radice;
    const QString r = radice.path();
    QDir().mkpath(r + "/libera");
    // 0 means success; any other result is an errno value.
    EXPECT_EQ(kv::provaScrittura(r + "/libera"), 0);
    EXPECT_TRUE(QDir(r + "/libera").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "the trial file is removed";
    EXPECT_EQ(kv::provaScrittura(r + "/manca"), ENOENT);
    // Creates each missing level of the path in turn.
    EXPECT_EQ(kv::creaPercorso(r + "/nuova/sotto/ancora"), 0);
    EXPECT_TRUE(QDir(r + "/nuova/sotto/ancora").exists());
    ASSERT_TRUE(kvtest::ScriviFile(r + "/un-file", "x"));
    // A file met along the way stops creation with ENOTDIR.
    EXPECT_EQ(kv::creaPercorso(r + "/un-file/sotto"), ENOTDIR);

    // A read-only mount, and a disk shut down after an error: access() says yes to the second.
    QString perche;
    // Skips the rest of the test when the helper cannot make the read-only view; perche holds the
    // reason.
    auto sola = kvtest::Montaggio::bindSolaLettura(r + "/libera", r + "/vista", &perche);
    if (!sola) GTEST_SKIP() << perche.toStdString();
    EXPECT_EQ(kv::provaScrittura(r + "/vista"), EROFS);
    EXPECT_EQ(kv::creaPercorso(r + "/vista/nuova"), EROFS);
    auto disco = kvtest::Montaggio::ext4(r + "/disco.img", r + "/disco", 8 * 1024, &perche);
    if (!disco) GTEST_SKIP() << perche.toStdString();
    // Made before the shutdown so that the later creaPercorso call finds its parent existing and
    // must fail on the new level alone.
    QDir().mkpath(r + "/disco/dentro");
    ASSERT_TRUE(disco->spegni(&perche)) << perche.toStdString();
    // access() checks the mode bits and the read-only flag but makes no write, so only a real
    // write attempt sees the I/O error.
    EXPECT_EQ(::access(QFile::encodeName(r + "/disco").constData(), W_OK), 0) << "the kernel still says yes";
    EXPECT_EQ(kv::provaScrittura(r + "/disco"), EIO);
    EXPECT_EQ(kv::creaPercorso(r + "/disco/dentro/nuova"), EIO);
    // The messages are in Italian.
    EXPECT_EQ(kv::erroreDiSistema(EIO), QStringLiteral("errore di input/output del disco"));
    EXPECT_EQ(kv::erroreDiSistema(EROFS), QStringLiteral("il file system è in sola lettura"));
}
