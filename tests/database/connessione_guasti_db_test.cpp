// The connect sequence when the disk, the engine or the locale fails rather than the settings:
// a database on a disk that returns input/output errors, a program folder remounted read-only or
// on a disk shut down, the engine's own configuration refused, a lock folder it cannot use, a
// path with "ł" under the C locale, a line end in the program folder's name, a database named
// "host/port:path" without a protocol. None of them touches the settings or makes a backup, and
// the message names the cause and the file or folder; the answers that do mean wrong settings
// (no such file, not a database, a folder, an unknown server) still replace them as before.
//
// The engine keeps its configuration, its lock folder and its character set for the life of a
// process, so each case runs the connect sequence in a process of its own (this test binary,
// ConnessioneFiglio below) with the case's environment.
#include "database/UConnessione.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Montaggi.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using kvtest::LeggiFile;

// What the connect sequence did in the child.
struct Esito {
    bool concluso = false; // the child ran and reported
    bool connessa = false;
    bool fermata = false;
    QStringList messaggi;
    QString uscita;
};

Esito ConnettiInUnProcesso(const QString& cartella, const QProcessEnvironment& extra) {
    QProcess figlio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    env.insert(QStringLiteral("KELVARA_GUASTO_CARTELLA"), cartella);
    figlio.setProcessEnvironment(env);
    figlio.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ConnessioneFiglio.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
    Esito e;
    if (!figlio.waitForFinished(120000)) {
        figlio.kill();
        figlio.waitForFinished(10000);
        e.uscita = QStringLiteral("the child did not end");
        return e;
    }
    e.uscita = QString::fromLocal8Bit(figlio.readAllStandardOutput() + figlio.readAllStandardError());
    for (const QString& riga : e.uscita.split(u'\n')) {
        if (riga.startsWith(QLatin1String("ESITO "))) {
            e.concluso = true;
            e.connessa = riga.contains(QLatin1String("connessa=1"));
            e.fermata = riga.contains(QLatin1String("fermata=1"));
        } else if (riga.startsWith(QLatin1String("MESSAGGIO "))) {
            e.messaggi << QString::fromUtf8(QByteArray::fromBase64(riga.mid(10).trimmed().toLatin1()));
        }
    }
    return e;
}

// The engine's own folder (its messages, plugins and configuration files).
QString CartellaMotore() {
    for (const QString& base : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString c = QStringLiteral("/usr/lib/%1/firebird/3.0").arg(base);
        if (QFile::exists(c + QStringLiteral("/firebird.msg"))) return c;
    }
    return {};
}

// A copy of the engine's folder whose databases.conf holds a line the engine refuses (as the
// client library refuses its own file under some locales); empty with the reason otherwise.
QString MotoreConConfigurazioneRotta(const QString& dove, QString* perche) {
    const QString motore = CartellaMotore();
    if (motore.isEmpty()) {
        *perche = QStringLiteral("the Firebird engine's folder is not found");
        return {};
    }
    QDir().mkpath(dove);
    for (const QFileInfo& voce : QDir(motore).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (voce.fileName() == QLatin1String("databases.conf")) continue;
        if (!QFile::link(voce.absoluteFilePath(), dove + u'/' + voce.fileName())) {
            *perche = QStringLiteral("cannot link ") + voce.absoluteFilePath();
            return {};
        }
    }
    const QByteArray originale = LeggiFile(motore + QStringLiteral("/databases.conf"));
    if (!kvtest::ScriviFile(dove + QStringLiteral("/databases.conf"),
                            originale + "\nquesta riga = non { valida\n}\n")) {
        *perche = QStringLiteral("cannot write databases.conf");
        return {};
    }
    return dove + QStringLiteral("/databases.conf");
}

// A program folder made for a case: its settings and database, the mounts it needs.
struct Caso;
struct Prova {
    QTemporaryDir radice;
    QString cartella;             // the program folder
    QProcessEnvironment ambiente; // added to the child's environment
    QStringList parole;           // what the messages must name
    QString perche;               // why the case cannot be prepared here (skipped)
    std::vector<std::unique_ptr<kvtest::Montaggio>> montaggi; // unmounted first, when the case ends

    // A copy of the empty database at `percorso`.
    bool database(const QString& percorso) {
        QDir().mkpath(QFileInfo(percorso).absolutePath());
        return QFile::copy(kvtest::TemplateDatabase(QStringLiteral("ZELVO")), percorso) &&
               QFile::setPermissions(percorso, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Settings naming `db` (written as the program would, default keys first).
    bool impostazioni(const QString& db, const QStringList& altre = {}) {
        const QString file = cartella + QStringLiteral("/CFGDB.txt");
        kelvara::ScriviIniConnessione(file, QStringLiteral("Generale"), QString(), false);
        kelvara::ScriviIniConnessione(file, QStringLiteral("Listini"), db, false);
        kv::IniFile ini(file, kelvara::kCodificaCFGDB);
        for (const QString& riga : altre)
            ini.write(riga.section(u'|', 0, 0), riga.section(u'|', 1, 1), riga.section(u'|', 2));
        return ini.save();
    }
    // An ext4 image mounted inside the case's folder.
    QString disco(const QString& nome) {
        auto m = kvtest::Montaggio::ext4(radice.filePath(nome + QStringLiteral(".img")), radice.filePath(nome), 16 * 1024, &perche);
        if (!m) return {};
        montaggi.push_back(std::move(m));
        return radice.filePath(nome);
    }
    // The program folder on a disk of its own, with its database; with settings naming it
    // unless `impostate` is false.
    bool programmaSuDisco(bool impostate = true) {
        cartella = disco(QStringLiteral("programma"));
        const QString db = cartella + QStringLiteral("/Archivio/Quillon.FDB");
        return !cartella.isEmpty() && database(db) && (!impostate || impostazioni(db));
    }
};

enum class Atteso { Ferma, Sostituisce, Connette };

struct Caso {
    const char* nome;
    Atteso atteso;
    // Prepares the program folder; false (with p.perche) when the case cannot run here.
    std::function<bool(Prova& p)> prepara;
};

QStringList Backups(const QString& cartella) {
    return QDir(cartella).entryList({QStringLiteral("CFGDB.txt.bak*")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ConnessioneGuasti, OnlyAnswersThatMeanWrongSettingsReplaceThem) {
    const Caso casi[] = {
        {"a database on a disk that returns input/output errors", Atteso::Ferma,
         [](Prova& p) {
             const QString disco = p.disco(QStringLiteral("disco"));
             if (disco.isEmpty()) return false;
             const QString db = disco + QStringLiteral("/Mio.FDB");
             if (!p.database(db) || !p.impostazioni(db)) return false;
             p.parole << QStringLiteral("errore di input/output del disco") << db;
             return p.montaggi.back()->spegni(&p.perche);
         }},
        {"the program folder remounted read-only", Atteso::Ferma,
         [](Prova& p) {
             if (!p.programmaSuDisco()) return false;
             p.parole << QStringLiteral("sola lettura") << p.cartella + QStringLiteral("/Archivio/Quillon.FDB");
             return p.montaggi.back()->soloLettura(&p.perche);
         }},
        {"settings on a disk shut down after an error", Atteso::Ferma,
         [](Prova& p) {
             if (!p.programmaSuDisco()) return false;
             p.parole << QStringLiteral("errore di input/output del disco") << p.cartella + QStringLiteral("/CFGDB.txt");
             return p.montaggi.back()->spegni(&p.perche);
         }},
        {"no settings in a program folder on a disk shut down", Atteso::Ferma,
         [](Prova& p) {
             if (!p.programmaSuDisco(false)) return false;
             p.parole << QStringLiteral("non è scrivibile (errore di input/output del disco)") << p.cartella;
             return p.montaggi.back()->spegni(&p.perche);
         }},
        {"the engine's own configuration refused", Atteso::Ferma,
         [](Prova& p) {
             const QString db = p.cartella + QStringLiteral("/Archivio/Quillon.FDB");
             const QString conf = MotoreConConfigurazioneRotta(p.radice.filePath(QStringLiteral("motore")), &p.perche);
             if (conf.isEmpty() || !p.database(db) || !p.impostazioni(db)) return false;
             p.ambiente.insert(QStringLiteral("FIREBIRD"), p.radice.filePath(QStringLiteral("motore")));
             p.parole << QStringLiteral("configurazione del motore del database") << conf;
             return true;
         }},
        {"a lock folder the engine cannot make (a file in its path)", Atteso::Ferma,
         [](Prova& p) {
             const QString db = p.cartella + QStringLiteral("/Archivio/Quillon.FDB");
             if (!p.database(db) || !p.impostazioni(db)) return false;
             const QString file = p.radice.filePath(QStringLiteral("un-file"));
             if (!kvtest::ScriviFile(file, "x")) return false;
             p.ambiente.insert(QStringLiteral("FIREBIRD_LOCK"), file + QStringLiteral("/blocchi/"));
             p.parole << QStringLiteral("cartella dei file di blocco") << file + QStringLiteral("/blocchi")
                      << QStringLiteral("una parte del percorso non è una cartella");
             return true;
         }},
        {"a path with \"ł\" and accents under the C locale", Atteso::Connette,
         [](Prova& p) {
             p.cartella = p.radice.filePath(QStringLiteral("łukasz àèì/Kelvara"));
             const QString db = p.cartella + QStringLiteral("/Archivio/Quillon.FDB");
             if (!p.database(db) || !p.impostazioni(db)) return false;
             p.ambiente.insert(QStringLiteral("LANG"), QStringLiteral("C"));
             p.ambiente.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
             return true;
         }},
        {"the user's locale Turkish (whose capital of \"i\" is not \"I\")", Atteso::Connette,
         [](Prova& p) {
             // The locale made for the case (the machine may not have it).
             const QString locali = p.radice.filePath(QStringLiteral("locali"));
             QDir().mkpath(locali);
             QProcess localedef;
             localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"),
                                                          QStringLiteral("UTF-8"), locali + QStringLiteral("/tr_TR.UTF-8")});
             if (!localedef.waitForFinished(120000) || localedef.exitCode() != 0 ||
                 !QFileInfo::exists(locali + QStringLiteral("/tr_TR.UTF-8"))) {
                 p.perche = QStringLiteral("localedef cannot make tr_TR.UTF-8 here");
                 return false;
             }
             const QString db = p.cartella + QStringLiteral("/Archivio/Quillon.FDB");
             if (!p.database(db) || !p.impostazioni(db)) return false;
             p.ambiente.insert(QStringLiteral("LOCPATH"), locali);
             p.ambiente.insert(QStringLiteral("LANG"), QStringLiteral("tr_TR.UTF-8"));
             p.ambiente.insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
             return true;
         }},
        {"a line end in the program folder's name, no settings yet", Atteso::Connette,
         [](Prova& p) {
             p.cartella = p.radice.filePath(QStringLiteral("riga\nnuova/Kelvara"));
             return p.database(p.cartella + QStringLiteral("/Archivio/Quillon.FDB"));
         }},
        {"a server named in the database's path without a protocol", Atteso::Ferma,
         [](Prova& p) {
             QTcpServer libera;
             if (!libera.listen(QHostAddress::LocalHost, 0)) return false;
             const QString server = QStringLiteral("127.0.0.1/%1").arg(libera.serverPort());
             libera.close(); // nobody there: refused
             if (!p.database(p.cartella + QStringLiteral("/Archivio/Quillon.FDB"))) return false;
             if (!p.impostazioni(server + QStringLiteral(":/srv/x.fdb"))) return false;
             p.parole << QStringLiteral("\"%1\"").arg(server) << server + QStringLiteral(":/srv/x.fdb");
             return true;
         }},
        // The answers that mean the settings are wrong: replaced as before, and named.
        {"no such database file", Atteso::Sostituisce,
         [](Prova& p) {
             const QString manca = p.radice.filePath(QStringLiteral("altrove/Mio.FDB"));
             if (!p.database(p.cartella + QStringLiteral("/Archivio/Quillon.FDB")) || !p.impostazioni(manca)) return false;
             p.parole << QStringLiteral("il file del database \"%1\" non esiste").arg(manca);
             return true;
         }},
        {"a file that is not a database", Atteso::Sostituisce,
         [](Prova& p) {
             const QString falso = p.radice.filePath(QStringLiteral("Falso.FDB"));
             if (!kvtest::ScriviFile(falso, QByteArray(65536, 'k'))) return false;
             if (!p.database(p.cartella + QStringLiteral("/Archivio/Quillon.FDB")) || !p.impostazioni(falso)) return false;
             p.parole << QStringLiteral("\"%1\" non è un database").arg(falso);
             return true;
         }},
        {"a folder named as the database", Atteso::Sostituisce,
         [](Prova& p) {
             const QString cartella = p.radice.filePath(QStringLiteral("una-cartella"));
             QDir().mkpath(cartella);
             if (!p.database(p.cartella + QStringLiteral("/Archivio/Quillon.FDB")) || !p.impostazioni(cartella)) return false;
             p.parole << QStringLiteral("\"%1\" non è un database").arg(cartella);
             return true;
         }},
        {"a server whose name cannot be found", Atteso::Sostituisce,
         [](Prova& p) {
             if (!p.database(p.cartella + QStringLiteral("/Archivio/Quillon.FDB"))) return false;
             if (!p.impostazioni(QStringLiteral("/srv/Quillon.FDB"), {QStringLiteral("Generale|Protocol|TCPIP"),
                                                                     QStringLiteral("Generale|Server|nessun-server.invalid")}))
                 return false;
             p.parole << QStringLiteral("il server \"nessun-server.invalid\" non è stato trovato");
             return true;
         }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Prova p;
        p.cartella = p.radice.filePath(QStringLiteral("programma"));
        QDir().mkpath(p.cartella);
        if (!c.prepara(p)) {
            if (p.perche.isEmpty()) ADD_FAILURE() << "the case could not be prepared";
            else std::printf("[ SKIPPED  ] %s: %s\n", c.nome, qPrintable(p.perche));
            continue;
        }
        const QString file = p.cartella + QStringLiteral("/CFGDB.txt");
        const QByteArray prima = LeggiFile(file);
        const bool avevaImpostazioni = QFile::exists(file);

        const Esito e = ConnettiInUnProcesso(p.cartella, p.ambiente);
        ASSERT_TRUE(e.concluso) << e.uscita.toStdString();
        const QString tutto = e.messaggi.join(u'|');
        switch (c.atteso) {
        case Atteso::Ferma:
            EXPECT_FALSE(e.connessa) << tutto.toStdString();
            EXPECT_TRUE(e.fermata);
            // Nothing is said to be replaced or kept, nothing is.
            EXPECT_FALSE(tutto.contains(QStringLiteral("predefinite"))) << tutto.toStdString();
            EXPECT_EQ(LeggiFile(file), prima);
            EXPECT_TRUE(Backups(p.cartella).isEmpty());
            ASSERT_EQ(e.messaggi.size(), 1) << tutto.toStdString();
            break;
        case Atteso::Sostituisce:
            EXPECT_TRUE(e.connessa) << tutto.toStdString();
            EXPECT_EQ(LeggiFile(file + QStringLiteral(".bak")), prima);
            EXPECT_TRUE(tutto.contains(QStringLiteral("sostituite con quelle predefinite"))) << tutto.toStdString();
            break;
        case Atteso::Connette:
            EXPECT_TRUE(e.connessa) << tutto.toStdString() << e.uscita.toStdString();
            EXPECT_TRUE(e.messaggi.isEmpty()) << tutto.toStdString();
            EXPECT_TRUE(Backups(p.cartella).isEmpty());
            if (avevaImpostazioni) EXPECT_EQ(LeggiFile(file), prima);
            break;
        }
        for (const QString& parola : p.parole) EXPECT_TRUE(tutto.contains(parola)) << parola.toStdString() << "\n" << tutto.toStdString();
        if (c.atteso == Atteso::Connette && !avevaImpostazioni) {
            // The settings written by the first start serve the next one as they are.
            const QByteArray scritte = LeggiFile(file);
            const Esito di_nuovo = ConnettiInUnProcesso(p.cartella, p.ambiente);
            EXPECT_TRUE(di_nuovo.connessa) << di_nuovo.messaggi.join(u'|').toStdString();
            EXPECT_TRUE(di_nuovo.messaggi.isEmpty()) << di_nuovo.messaggi.join(u'|').toStdString();
            EXPECT_EQ(LeggiFile(file), scritte);
            EXPECT_TRUE(Backups(p.cartella).isEmpty());
        }
    }
}

// Run only by the test above, in a process of its own: the connect sequence of the program on
// the folder named in KELVARA_GUASTO_CARTELLA, what it did printed for the parent.
TEST(ConnessioneFiglio, DISABLED_Connetti) {
    const QString cartella = qEnvironmentVariable("KELVARA_GUASTO_CARTELLA");
    if (cartella.isEmpty()) GTEST_SKIP() << "run by ConnessioneGuasti";
    Esito e;
    auto previous = kv::setMessageDlgHook([&e](const kv::MessageRequest& r) { return e.messaggi << r.text, int(kv::mrOk); });
    auto previousStop = kelvara::setTerminaProcesso([&e] { e.fermata = true; });
    kv::SqlDatabase conn;
    e.connessa = kelvara::ConnettiConRitentativo(conn, cartella, cartella + QStringLiteral("/CFGDB.txt"),
                                                 QStringLiteral("Listini"), false);
    conn.close();
    kelvara::setTerminaProcesso(std::move(previousStop));
    kv::setMessageDlgHook(std::move(previous));
    std::printf("ESITO connessa=%d fermata=%d\n", e.connessa ? 1 : 0, e.fermata ? 1 : 0);
    for (const QString& m : e.messaggi) std::printf("MESSAGGIO %s\n", m.toUtf8().toBase64().constData());
    std::fflush(stdout);
}
