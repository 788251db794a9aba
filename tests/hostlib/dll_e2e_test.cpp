// DLL_OrvikLis as the estimating program uses it: a program folder of its own holding the host
// program, the library and a generated database; the host loads the library by absolute path
// and drives it; this test checks what it answered and the files it made.
#include "database/USchedeScontoTesto.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "platform/data/SqlQuery.h"
#include "platform/text/IniFile.h"
#include "platform/text/Win1252.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/Montaggi.h"
#include "tests/support/ServerFirebird.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Google Test calls a PrintTo overload when it reports a failed assertion. With this one, a
// QString is shown as its text in double quotes and not as a dump of its bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The build folder comes only from the environment. If the variable is unset, both paths below
// start at "/hostlib/", and the copies in SetUpTestSuite fail.
QString cartellaBuild() { return qEnvironmentVariable("KELVARA_BUILD_DIR"); }
QString libreria() { return cartellaBuild() + QStringLiteral("/hostlib/DLL_OrvikLis.so"); }
QString programmaOspite() { return cartellaBuild() + QStringLiteral("/hostlib/orvik_host_test"); }

// Decodes the whole file as Windows-1252. A file that cannot be opened reads as "<manca>", so a
// comparison then fails with that visible text and not with an empty string.
QString leggi(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? kv::fromWin1252(f.readAll()) : QStringLiteral("<manca>");
}

// Rows are split only on CRLF, and empty pieces are dropped. A final CRLF adds no empty row, but
// rows that end with a bare LF stay joined to the next one.
QStringList righe(const QString& percorso) { return leggi(percorso).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

// Binds values by name: entry i goes to the placeholder :Vi. The SQL must therefore name :V0, :V1
// and so on in the same order as valori. A failed statement records a non-fatal failure with the
// SQL and the error, and execution goes on.
bool esegui(kv::SqlDatabase& db, const QString& sql, const QVariantList& valori) {
    kv::SqlQuery q(db, sql);
    for (int i = 0; i < valori.size(); ++i) q.bindValue(QStringLiteral("V") + QString::number(i), valori.at(i));
    const bool ok = q.exec();
    if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().toStdString();
    return ok;
}

// A Metel article with every column the exports show.
void articolo(kv::SqlDatabase& db, const QString& codice, double przPubblico, int npezzi, const QString& descrizione) {
    // SIGLACODICE is "QZX" followed by the code, SC1 is 30, and both net prices are 70% of the
    // list price. For example, 100 gives 70 and 12.5 gives 8.75.
    esegui(db,
           QStringLiteral("INSERT INTO MET_Q (SIGLACODICE, SIGLA, CODICE, EAN, EANCONFEZIONE, DESCRIZIONE, UM, NPEZZI, "
                          "PRZPUBBLICO, SC1, PRZNETTOBASE, PRZNETTISSIMO, RAEE, QTARAEE, ULTAGGIORNAMENTO, COD_FAMSCO, "
                          "FAMSCO, PRODUTTORE, PESORAME, VALRAME) VALUES (:V0, :V1, :V2, :V3, :V4, :V5, :V6, :V7, :V8, :V9, "
                          ":V10, :V11, :V12, :V13, :V14, :V15, :V16, :V17, :V18, :V19)"),
           {QStringLiteral("QZX") + codice, QStringLiteral("QZX"), codice, QStringLiteral("8001234567890"), QString(),
            descrizione, QStringLiteral("PZ"), npezzi, przPubblico, 30.0, przPubblico * 0.7, przPubblico * 0.7, 0.5, 3,
            QDate(2014, 3, 1), QStringLiteral("F1"), QStringLiteral("FAMIGLIA UNO"), QStringLiteral("QUORZ"), 0.0, 0.0});
}

// All state is static and built once for the whole suite. SetUpTestSuite runs the host once in
// "vita" mode, and the later tests read that run's esito_ and uscita_. Tests that start the host
// again themselves overwrite stderr_.
class Libreria : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kvtest::TestDatabase::Options o;
        o.createModule = false;
        t_ = new kvtest::TestDatabase(o);
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        // The library and the host are copied into the database's program folder, so the host runs
        // from a folder of its own next to the settings and the database.
        const QString dir = t_->programDir();
        ASSERT_TRUE(QFile::copy(libreria(), dir + QStringLiteral("/DLL_OrvikLis.so")));
        ASSERT_TRUE(QFile::copy(programmaOspite(), dir + QStringLiteral("/orvik_host_test")));
        // "lavoro" receives every exported file. "home" becomes the host's HOME, so nothing the
        // host writes there leaves the test folder.
        QDir(dir).mkpath(QStringLiteral("lavoro"));
        QDir(dir).mkpath(QStringLiteral("home"));

        auto db = t_->openConnection();
        ASSERT_TRUE(db && db->isOpen());
        // This date is the one shown as 01/03/2014 in the expected producer rows.
        const QDate d(2014, 3, 1);
        // Two lists sit in group LISTINI_METEL and one in IDROTERMO_Orvik. The expected elencolis,
        // siglelistino and nometel answers follow from these three rows.
        for (const auto& [g, s, n] : {std::tuple{"LISTINI_METEL", "QZX", "Quorz"}, {"LISTINI_METEL", "ABB", "Abb"},
                                     {"IDROTERMO_Orvik", "IDR", "Idro"}})
            esegui(*db, QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO) "
                                       "VALUES (:V0, :V1, :V2, :V3)"),
                   {QString::fromLatin1(g), QString::fromLatin1(s), QString::fromLatin1(n), d});
        esegui(*db, QStringLiteral("INSERT INTO AZIENDEMETEL (SIGLA, RAGSOC, ULTAGG) VALUES (:V0, :V1, :V2)"),
               {QStringLiteral("QZX"), QStringLiteral("Quorz SpA"), d});
        // NOA has a company row but no ELENCOLIS row. The producer export is expected to show it
        // as NON ATTIVATA with 01/01/1900.
        esegui(*db, QStringLiteral("INSERT INTO AZIENDEMETEL (SIGLA, RAGSOC, ULTAGG) VALUES (:V0, :V1, :V2)"),
               {QStringLiteral("NOA"), QStringLiteral("Noact Srl"), QDate(2015, 1, 1)});
        // The only two rows of MET_Q, with list prices 100 and 12.5. Later tests expect both in
        // estrai.txt and still exactly 2 rows after the hostile exports.
        articolo(*db, QStringLiteral("100"), 100, 10, QStringLiteral("INTERRUTTORE MAGNETOTERMICO 1P"));
        articolo(*db, QStringLiteral("200"), 12.5, 10, QStringLiteral("PRESA SCHUKO"));

        kvtest::OpzioniArticoli oa;
        // A thousand generated articles spread over four producers. The bulk test expects 250 of
        // them to be priced by the ABB row of sheet BASE.
        oa.quanti = 1000;
        oa.sigle = {"ABB", "ACQ", "BTI", "GEW"};
        generati_ = kvtest::GeneraArticoli(QStringLiteral("LISTINI_METEL"), oa);
        QString errore;
        // The sheet string is stored through InserisciSchedaSconti, which must answer exactly
        // "OK". Rows end with '|' and fields are separated by ';'.
        ASSERT_TRUE(kvtest::ScriviArticoli(*db, generati_, &errore)) << errore.toStdString();
        // Sheet BASE: QZX replaces the base discount (40) and adds 10 extra and 25 markup;
        // ABB adds 10 to the base discount and 20 markup.
        ASSERT_EQ(InserisciSchedaSconti(*db, QStringLiteral("BASE;LISTINI_METEL;QZX;;;;0;0;0;0;0;4000;S;0;0;0;0;0;1000;N;"
                                                            "0;0;0;0;0;2500;|BASE;LISTINI_METEL;ABB;;;;0;0;0;0;0;1000;N;"
                                                            "0;0;0;0;0;0;N;0;0;0;0;0;2000;|")),
                  QStringLiteral("OK"));

        // The articles of the bulk pricing in a shuffled order, with two that do not exist, and
        // the prices they must get.
        std::vector<QString> codici;
        for (const auto& a : generati_) codici.push_back(a.siglacodice);
        QRandomGenerator rnd(7);
        // Fisher–Yates shuffle with the fixed seed 7, so the order is the same on every run. Each
        // step swaps position i-1 with a random position below i.
        for (size_t i = codici.size(); i > 1; --i) std::swap(codici[i - 1], codici[rnd.bounded(quint32(i))]);
        // One unknown code is placed at index 10 and one at the end. Both must come back in order,
        // with an empty found code and price "-".
        codici.insert(codici.begin() + 10, QStringLiteral("ABBNONCE"));
        codici.push_back(QStringLiteral("GEWNONCE"));
        QFile m(dir + QStringLiteral("/lavoro/massivo.txt"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        for (const QString& c : codici) {
            // Each line is "LISTINI_METEL;<code>" ended by CRLF. The expected price is worked out
            // now, in file order, while this connection is still open.
            m.write((QStringLiteral("LISTINI_METEL;") + c + QStringLiteral("\r\n")).toUtf8());
            massivo_.push_back({c, prezzoAtteso(*db, c)});
        }
        m.close();
        db.reset();

        // A single "vita" run feeds three tests. Its exit code and its key=value answers are kept
        // in esito_ and uscita_.
        esito_ = eseguiOspite({QStringLiteral("vita"), dir, dir + QStringLiteral("/lavoro")}, &uscita_);
    }
    static void TearDownTestSuite() {
        // Deleting the TestDatabase after the last test releases the database and the folders it
        // built.
        delete t_;
        t_ = nullptr;
    }

    // The selling price of the sheet BASE worked out here from the stored article: "-" when the
    // article does not exist.
    static QString prezzoAtteso(kv::SqlDatabase& db, const QString& siglacodice) {
        // The table is chosen by the first letter of the code: "ABB…" reads MET_A, and "QZX100"
        // reads MET_Q.
        kv::SqlQuery q(db, QStringLiteral("SELECT PRZPUBBLICO, SCACC, SCEACC FROM MET_") + siglacodice.left(1) +
                               QStringLiteral(" WHERE SIGLACODICE = :K"));
        q.bindValue(QStringLiteral("K"), siglacodice);
        // No row (or a failed query) gives "-", the same marker the host's bulk output is expected
        // to use for an unknown code.
        if (!q.open() || !q.first() || q.eof()) return QStringLiteral("-");
        double p = q.number(QStringLiteral("PRZPUBBLICO"));
        // Only ABB codes follow the sheet here. Every other code keeps its list price, written
        // with five decimals and '.' as separator.
        if (!siglacodice.startsWith(QLatin1String("ABB"))) return QString::number(p, 'f', 5);
        // Each factor multiplies the running price and rounds it at once to five decimals.
        // Rounding happens after every step, not once at the end.
        auto passo = [&](double fattore) {
            double x = p * fattore;
            p = Arrotonda(x, 5, QStringLiteral("v"));
        };
        // Example: list price 100 with SCACC 20 and SCEACC 0 gives 100 × 0.8 = 80, then × 0.9 =
        // 72, then × 1.2 = 86.4, so "86.40000". The 0.9 and 1.2 are the sheet's extra 10 and
        // markup 20 for ABB.
        if (q.number(QStringLiteral("SCACC")) != 0) passo((100 - q.number(QStringLiteral("SCACC"))) / 100);
        passo(0.9);
        if (q.number(QStringLiteral("SCEACC")) != 0) passo((100 - q.number(QStringLiteral("SCEACC"))) / 100);
        passo(1.2);
        return QString::number(p, 'f', 5);
    }

    // Starts the copied host and waits up to 300000 ms. A timeout kills it and answers -100, a
    // crash answers -200, and otherwise the exit code is returned. Each stdout line "key=value" is
    // split at its first '=', so a value may itself hold '='. A repeated key keeps its last value.
    static int eseguiOspite(const QStringList& argomenti, QMap<QString, QString>* uscita,
                            const QMap<QString, QString>& ambiente = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Caller entries go in first, so the four variables set below always override them.
        for (auto it = ambiente.cbegin(); it != ambiente.cend(); ++it) env.insert(it.key(), it.value());
        // The offscreen platform lets the host create its window with no display. HOME and the XDG
        // folders keep its settings and data inside the program folder.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), t_->programDir() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t_->programDir() + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), t_->programDir() + QStringLiteral("/home/.local/share"));
        p.setProcessEnvironment(env);
        // Standard error is kept apart, so only stdout is parsed into answers.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(t_->programDir() + QStringLiteral("/orvik_host_test"), argomenti);
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return -100;
        }
        const QString testo = QString::fromUtf8(p.readAllStandardOutput());
        // stderr_ gets the host's standard error followed by its output, for failure messages.
        // After a timeout it keeps the previous run's text.
        stderr_ = QString::fromUtf8(p.readAllStandardError()) + QStringLiteral("\n--- output ---\n") + testo;
        for (const QString& r : testo.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            uscita->insert(r.section(QLatin1Char('='), 0, 0), r.section(QLatin1Char('='), 1));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
    }

    // Builds the full path of a file in the "lavoro" folder.
    static QString lavoro(const QString& nome) { return t_->programDir() + QStringLiteral("/lavoro/") + nome; }

    // Owned by the fixture: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline kvtest::TestDatabase* t_ = nullptr;
    static inline std::vector<kvtest::ArticoloGenerato> generati_;
    // Pairs of code and expected price, in the order written to massivo.txt.
    static inline std::vector<std::pair<QString, QString>> massivo_;
    static inline QMap<QString, QString> uscita_;
    static inline QString stderr_;
    // Stays -1 if SetUpTestSuite stops before the host is run, so the tests that read it fail
    // their first assertion.
    static inline int esito_ = -1;
};

TEST_F(Libreria, ExportsExactlyTheTwentyThreeNames) {
    QProcess nm;
    // "nm -D --defined-only" lists the symbols the library defines in its dynamic table. The last
    // space-separated field of each row is the name.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), libreria()});
    ASSERT_TRUE(nm.waitForFinished(60000));
    QStringList nomi;
    for (const QString& r : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        nomi << r.section(QLatin1Char(' '), -1);
    nomi.sort();
    QStringList attesi = {"CreateWMainListini", "DestroyWMainListini", "CreateAndShowOrvikLis", "CloseOrvikLis",
                          "HideShow", "SetState", "SetPosition", "SetMenuVisible", "SetElencoVisible", "GetElencoLis",
                          "Interroga", "Estrai", "Estrai_XML", "Estrai_XML2", "GetSigleProduttori",
                          "GetSigleProduttoriNoMetel", "GetElencoSchedeSconto", "GetElencoSchedeScontoCSV",
                          "EsportaSiglaConScheda", "EsportaSiglaConScheda_Plarko", "dxInitializeGDIPlus",
                          "dxFinalizeGDIPlus", "GetSigleListino"};
    // Both lists are sorted and then compared whole, so an extra export fails the test as much as
    // a missing one.
    attesi.sort();
    EXPECT_EQ(nomi, attesi);
}

TEST_F(Libreria, EveryExportWithoutAWindow) {
    QMap<QString, QString> u;
    // "tabella" mode calls each export with no window shown. The exit code must be 0.
    ASSERT_EQ(eseguiOspite({QStringLiteral("tabella"), t_->programDir()}, &u), 0) << stderr_.toStdString();
    const QString errore = QStringLiteral("!ERRORE:");
    const std::vector<std::pair<const char*, QString>> attesi = {
        {"esportazioni_mancanti", "0"}, {"destroy", "ok"}, {"close", "-1"}, {"hideshow", "0"},
        {"hideshow_vuoto", "0"}, {"setstate", "0"}, {"setposition_3", errore}, {"setposition_4", "0"},
        {"setmenuvisible", "0"}, {"setelencovisible", "0"}, {"getelencolis", "invariato"},
        {"getsiglelistino", "invariato"}, {"interroga_1", errore}, {"interroga_2", "0"}, {"interroga_lista", errore},
        {"estrai_3", errore}, {"estrai_4", "0"}, {"estrai_non_lista", errore}, {"estraixml_2", errore},
        {"estraixml_3", "invariato"}, {"estraixml2_3", errore}, {"estraixml2_4", "invariato"},
        {"sigleproduttori", "0"}, {"sigleproduttorinometel", "0"}, {"elencoschedesconto", "invariato"},
        {"elencoschedescontocsv", "0"}, {"esportasigla", "0"}, {"esportasiglaplarko", "0"}, {"gdiplus", "ok"},
        {"createandshow_7", errore}, {"close_dopo", "-1"},
        // -2147483648 is an integer (in any form); one below it is not.
        {"setposition_minimo", "0"}, {"setstate_minimo", "0"}, {"setposition_minimo_testo", "0"},
        {"setposition_oltre", errore}, {"createandshow_minimo", "1"}, {"setstate_minimo_finestra", "1"},
        {"close_minimo", "-1"}, {"fine", "0"}};
    // A missing key reads "<manca>" and fails. Answers expected to be errors are checked only for
    // the "!ERRORE:" prefix, and all others must match exactly.
    for (const auto& [nome, valore] : attesi) {
        const QString got = u.value(QString::fromLatin1(nome), QStringLiteral("<manca>"));
        if (valore == errore)
            EXPECT_TRUE(got.startsWith(errore)) << nome << ": " << got.toStdString();
        else
            EXPECT_EQ(got, valore) << nome;
    }
}

// This test reads the "vita" run made in SetUpTestSuite and does not start the host.
TEST_F(Libreria, SessionThroughTheWindowAndTheExports) {
    ASSERT_EQ(esito_, 0) << stderr_.toStdString();
    const auto u = uscita_;
    EXPECT_EQ(u.value("crea"), "1");
    EXPECT_EQ(u.value("hideshow"), "1");
    EXPECT_EQ(u.value("visibile"), "1");
    EXPECT_EQ(u.value("setposition"), "0");
    EXPECT_EQ(u.value("interroga"), "0");
    EXPECT_EQ(u.value("estraixml2"), "99") << "250 articles of ABB, at most 99 in the XML";
    EXPECT_EQ(u.value("frame"), "1");
    EXPECT_EQ(u.value("selezionati"), "2");
    EXPECT_EQ(u.value("deseleziona"), "OK");
    EXPECT_EQ(u.value("selezionati_dopo"), "1");
    EXPECT_EQ(u.value("estrai"), "1");
    // With the CRLF split, the expected 3 rows are one header and the two MET_Q articles.
    EXPECT_EQ(righe(lavoro("estrai.txt")).size(), 3) << "a header and the two QZX articles";
    const QStringList gruppi = u.value("elencolis").split(';', Qt::SkipEmptyParts);
    // The groups are compared as a set, so their order does not matter. The next check still
    // requires the trailing ';'.
    EXPECT_EQ(QSet<QString>(gruppi.begin(), gruppi.end()), (QSet<QString>{"LISTINI_METEL", "IDROTERMO_Orvik"}));
    EXPECT_TRUE(u.value("elencolis").endsWith(';'));
    const QStringList sigle = u.value("siglelistino").split(';', Qt::SkipEmptyParts);
    EXPECT_EQ(QSet<QString>(sigle.begin(), sigle.end()), (QSet<QString>{"QZX", "ABB"}));
    EXPECT_EQ(u.value("sigleproduttori"), "1");
    EXPECT_EQ(u.value("sigleproduttori_cartella"), "-1");
    QStringList produttori = righe(lavoro("produttori.txt"));
    // The rows are sorted first because the test does not depend on the order in which the host
    // writes producers.
    produttori.sort();
    EXPECT_EQ(produttori, (QStringList{"IDR;Idro;ABILITATA;ATTIVATA;01/03/2014;IDROTERMO_Orvik",
                                       "NOA;Noact Srl;ABILITATA;NON ATTIVATA;01/01/1900;LISTINI_METEL",
                                       "QZX;Quorz SpA;ABILITATA;ATTIVATA;01/03/2014;LISTINI_METEL"}));
    EXPECT_EQ(u.value("nometel"), "1");
    EXPECT_EQ(righe(lavoro("nometel.txt")), QStringList{"IDR;Idro;ABILITATA;ATTIVATA;01/03/2014;IDROTERMO_Orvik"});
    const QStringList schede = u.value("elencoschede").split(';', Qt::SkipEmptyParts);
    EXPECT_EQ(QSet<QString>(schede.begin(), schede.end()), (QSet<QString>{"BASE", "DEFAULT"}));
    EXPECT_EQ(u.value("elencoschedecsv"), "-1");
    EXPECT_EQ(righe(lavoro("schede.csv")).size(), 2);
    EXPECT_EQ(u.value("gofunction_ignota"), "Procedura/Funzione Nessuna  non implementata.");
    EXPECT_TRUE(u.value("gofunction_csv_vuoto").startsWith("!ERRORE:")) << u.value("gofunction_csv_vuoto").toStdString();
    EXPECT_EQ(u.value("distrutto"), "ok");
    EXPECT_EQ(u.value("ricrea"), "1");
    // After the window is destroyed and made again, the list of groups must equal the first
    // answer.
    EXPECT_EQ(u.value("elencolis2"), u.value("elencolis"));
    EXPECT_EQ(u.value("ricrea_ancora"), "1");
    EXPECT_EQ(u.value("createandshow"), "1");
    EXPECT_EQ(u.value("createandshow_ancora"), "1");
    EXPECT_EQ(u.value("closeorviklis"), "-1");
    EXPECT_EQ(u.value("elencolis_chiuso"), "invariato");
    EXPECT_EQ(u.value("fine"), "0");
}

TEST_F(Libreria, ExportOfACodeThroughASheetInEachLayout) {
    ASSERT_EQ(esito_, 0) << stderr_.toStdString();
    // These four exports answer -1 when the file is written. A target that cannot be written
    // answers 0.
    for (const char* k : {"esporta_csv", "esporta_txt", "plarko_csv", "plarko_txt"}) EXPECT_EQ(uscita_.value(k), "-1") << k;
    EXPECT_EQ(uscita_.value("esporta_cartella"), "0") << "a file that cannot be written is a failure";

    const QStringList csv = righe(lavoro("std.csv"));
    ASSERT_EQ(csv.size(), 3);
    // In this header, text columns are quoted and number columns are not. Numbers in the data rows
    // use ',' with five decimals.
    EXPECT_EQ(csv[0], "\"SIGLA\";\"CODICE\";\"EAN\";\"EANCONFEZIONE\";\"DESCRIZIONE\";\"UM\";NPEZZI;PRZPUBBLICO;"
                      "S_BASELISACC;S_BASEACC;PRZNETTOBASE;S_EXTRALISACC;S_EXTRAACC;PRZNETTISSIMO;RIC_ACC;PREZZOVENDITA;"
                      "RAEE;QTARAEE;\"PRODUTTORE\";PESORAME;VALRAME;\"COD_FAMSCO\";\"COD_FAMSTAT\";\"FAMSCO\";"
                      "\"FAMSTAT\";\"STATO\";\"SCHEDA\";RICARICO;ULTAGGIORNAMENTO;");
    // List price 100, base discount 30 replaced by the sheet's 40, extra 10, markup 25.
    EXPECT_EQ(csv[1], "\"QZX\";\"100\";\"8001234567890\";\"\";\"INTERRUTTORE MAGNETOTERMICO 1P\";\"PZ\";10;100,00000;"
                      "0,00000;40,00000;60,00000;0,00000;10,00000;54,00000;25,00000;67,50000;0,50000;3;\"QUORZ\";"
                      "0,00000;0,00000;\"F1\";\"\";\"FAMIGLIA UNO\";\"\";\"\";\"BASE\";25,00000;01/03/2014;");

    const QStringList txt = righe(lavoro("std.txt"));
    ASSERT_EQ(txt.size(), 3);
    auto sx = [](const QString& s, int w) { return s.leftJustified(w, ' '); };
    auto dx = [](const QString& s, int w) { return s.rightJustified(w, ' '); };
    // The second data row is article 200, with list price 12.5. Each number is written with five
    // decimals and no separator. So 12.5 is "1250000", 12.5 × 0.6 = 7.5 is "750000", × 0.9 = 6.75
    // is "675000", × 1.25 = 8.4375 is "843750", and 0.5 is "050000". Numbers are right-aligned in
    // 15 columns and texts left-aligned to their widths.
    const QString atteso200 = sx("QZX", 5) + sx("200", 25) + sx("8001234567890", 50) + sx("", 50) +
                              sx("PRESA SCHUKO", 70) + sx("PZ", 3) + "      10" + "        1250000" + dx("000000", 15) +
                              dx("4000000", 15) + dx("750000", 15) + dx("000000", 15) + dx("1000000", 15) +
                              dx("675000", 15) + dx("2500000", 15) + dx("843750", 15) + dx("050000", 15) +
                              "       3" + sx("QUORZ", 70) + dx("000000", 15) + dx("000000", 15) + sx("F1", 18) + sx("", 18) +
                              sx("FAMIGLIA UNO", 70) + sx("", 70) + sx("", 25) + sx("BASE", 20) + dx("2500000", 15) +
                              "01/03/2014";
    EXPECT_EQ(txt[2], atteso200);
    EXPECT_TRUE(txt[0].startsWith(sx("SIGLA", 5) + sx("CODICE", 25))) << txt[0].toStdString();
    // The header uses the data widths, so the date column's name is cut to its 10 characters.
    EXPECT_TRUE(txt[0].endsWith(dx("RICARICO", 15) + sx("ULTAGGIORN", 10))) << txt[0].toStdString();

    const QStringList pcsv = righe(lavoro("plarko.csv"));
    ASSERT_EQ(pcsv.size(), 3);
    // Compared with the standard layout, this one has no S_BASELISACC, S_EXTRALISACC or RIC_ACC
    // columns. ULTAGGIORNAMENTO follows QTARAEE, and PREZZOVENDITA comes last.
    EXPECT_EQ(pcsv[0], "\"SIGLA\";\"CODICE\";\"EAN\";\"EANCONFEZIONE\";\"DESCRIZIONE\";\"UM\";NPEZZI;PRZPUBBLICO;"
                       "S_BASEACC;PRZNETTOBASE;S_EXTRAACC;PRZNETTISSIMO;RAEE;QTARAEE;ULTAGGIORNAMENTO;\"COD_FAMSCO\";"
                       "\"FAMSCO\";\"COD_FAMSTAT\";\"FAMSTAT\";\"PRODUTTORE\";PESORAME;VALRAME;\"STATO\";\"SCHEDA\";"
                       "RICARICO;PREZZOVENDITA;");
    EXPECT_EQ(pcsv[1], "\"QZX\";\"100\";\"8001234567890\";\"\";\"INTERRUTTORE MAGNETOTERMICO 1P\";\"PZ\";10;100,00000;"
                       "40,00000;60,00000;10,00000;54,00000;0,50000;3;01/03/2014;\"F1\";\"FAMIGLIA UNO\";\"\";\"\";"
                       "\"QUORZ\";0,00000;0,00000;\"\";\"BASE\";25,00000;67,50000;");
    const QStringList ptxt = righe(lavoro("plarko.txt"));
    ASSERT_EQ(ptxt.size(), 3);
    // The terms follow the order of the Plarko CSV columns, from SIGLA to PREZZOVENDITA. They add
    // up to a fixed row width of 670 characters.
    EXPECT_EQ(ptxt[1].size(), 5 + 25 + 50 + 50 + 70 + 3 + 8 + 15 * 5 + 15 + 8 + 10 + 18 + 70 + 18 + 70 + 70 + 15 * 2 +
                                  25 + 20 + 15 + 15);
}

TEST_F(Libreria, BulkPricingOfAThousandArticlesKeepsTheOrder) {
    ASSERT_EQ(esito_, 0) << stderr_.toStdString();
    EXPECT_EQ(uscita_.value("massivo"), "ok");
    const QStringList out = righe(lavoro("massivo_out.txt"));
    // There are 1002 rows: the 1000 generated codes plus the two unknown ones.
    ASSERT_EQ(size_t(out.size()), massivo_.size());
    int prezzatiDaScheda = 0;
    for (size_t i = 0; i < massivo_.size(); ++i) {
        // Fields are the code asked, the code found (empty when missing), the price and the sheet
        // used.
        const QStringList c = out[qsizetype(i)].split(';');
        ASSERT_EQ(c.size(), 4) << out[qsizetype(i)].toStdString();
        EXPECT_EQ(c[0], massivo_[i].first) << "row " << i;
        EXPECT_EQ(c[2], massivo_[i].second) << massivo_[i].first.toStdString();
        const bool esiste = massivo_[i].second != QLatin1String("-");
        EXPECT_EQ(c[1], esiste ? massivo_[i].first : QString()) << massivo_[i].first.toStdString();
        if (c[3] == QLatin1String("BASE")) ++prezzatiDaScheda;
    }
    // Only the ABB quarter of the generated articles is expected to name BASE.
    EXPECT_EQ(prezzatiDaScheda, 250) << "the ABB articles take the sheet's row";
    // The host measures the time per article itself. The test only prints it.
    std::printf("CalcoloMassivo: %s us per article\n", uscita_.value("massivo_us_articolo").toUtf8().constData());
}

TEST_F(Libreria, TheFileExportsRefuseTheProgramsFilesUnderAnyOfTheirNames) {
    const QString dir = t_->programDir();
    // Every name under "ostili" reaches a protected file, or one that must not be created, in some
    // indirect way. Every file export must refuse each of them.
    const QString l = dir + QStringLiteral("/lavoro/ostili");
    QDir().mkpath(l + QStringLiteral("/copia"));
    auto collega = [](const QString& target, const QString& nome) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(nome).constData()) == 0;
    };
    // A dangling link whose target climbs out of a missing folder back to the database.
    ASSERT_TRUE(collega(dir + "/mancante/../Archivio/Quillon.FDB", l + "/penzolante.csv"));
    // A chain of two links, catena.csv then anello, that ends at the settings file.
    ASSERT_TRUE(collega(l + "/anello", l + "/catena.csv") && collega(dir + "/CFGDB.txt", l + "/anello"));
    ASSERT_TRUE(collega(dir + "/Archivio/nuovo.csv", l + "/nuovo.csv"));
    ASSERT_TRUE(collega(dir + "/DLL_OrvikLis.so", l + "/libreria"));
    ASSERT_TRUE(collega(dir + "/orvik_host_test", l + "/ospite"));
    // A hard link to the database under another case of its name: the same file with no link to
    // follow.
    ASSERT_EQ(::link(QFile::encodeName(t_->databasePath()).constData(), QFile::encodeName(l + "/copia/QUILLON.FDB").constData()), 0);
    QStringList nomi{l + "/penzolante.csv", l + "/catena.csv", l + "/nuovo.csv", l + "/libreria", l + "/ospite",
                     l + "/copia/QUILLON.FDB", QStringLiteral("/dev/null")};
    // The device node is tried only when mknod succeeds, which usually needs privileges.
    if (::mknod(QFile::encodeName(l + "/pieno").constData(), S_IFCHR | 0666, makedev(1, 7)) == 0) nomi << l + "/pieno";
    QTemporaryDir altrove;
    QString perche;
    // The program folder is mounted again under another path, so its files have a second real
    // name. When that is not possible, a note is printed and these names are left out.
    auto vista = kvtest::Montaggio::bind(dir, altrove.filePath("vista"), &perche);
    if (vista) nomi << altrove.filePath("vista/Archivio/Quillon.FDB") << altrove.filePath("vista/CFGDB.txt");
    else std::printf("[ NOTE     ] %s: the bind-mount names are not tried\n", perche.toUtf8().constData());

    // The database's own bytes change while a session uses it; the settings, the library and
    // the host must not change at all.
    auto impronte = [&] {
        QStringList out;
        for (const QString& f : {t_->configPath(), dir + "/DLL_OrvikLis.so", dir + "/orvik_host_test"}) {
            QFile file(f);
            out << (file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                                                   : QByteArray("<manca>"));
        }
        return out;
    };
    const QStringList prima = impronte();
    QMap<QString, QString> u;
    // Name k is the k-th argument after the folder, and the host answers it under keys ending in
    // "_k".
    ASSERT_EQ(eseguiOspite(QStringList{QStringLiteral("destinazioni"), dir} + nomi, &u), 0) << stderr_.toStdString();
    // The failure each export's contract gives.
    const std::vector<std::pair<const char*, const char*>> fallimenti = {
        {"estrai", "-1"}, {"sigleproduttori", "-1"}, {"nometel", "-1"}, {"elencoschedecsv", "0"}, {"esporta", "0"}, {"plarko", "0"}};
    for (int k = 0; k < nomi.size(); ++k)
        for (const auto& [nome, valore] : fallimenti)
            EXPECT_EQ(u.value(QStringLiteral("%1_%2").arg(QLatin1String(nome)).arg(k), QStringLiteral("<manca>")),
                      QLatin1String(valore))
                << nome << " to " << nomi.at(k).toStdString();
    EXPECT_EQ(impronte(), prima);
    // The database is still the database, with its articles.
    auto db = t_->openConnection();
    ASSERT_TRUE(db && db->isOpen());
    kv::SqlQuery q(*db, QStringLiteral("SELECT COUNT(*) FROM MET_Q"));
    ASSERT_TRUE(q.open());
    // Two rows means the database was not overwritten through any of the names.
    EXPECT_EQ(q.value(0).toInt(), 2);
    // The link to Archivio/nuovo.csv must not have created its target.
    EXPECT_FALSE(QFileInfo::exists(dir + "/Archivio/nuovo.csv"));
    EXPECT_TRUE(QFileInfo(l + "/penzolante.csv").isSymLink());
    struct stat st;
    // lstat does not follow links, so this checks that /dev/null itself is still a character
    // device.
    EXPECT_TRUE(::lstat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
}

} // namespace

// The host's answers when the database fails while the rows are read (a fault of the client made
// through the host's environment): each export answers its failure. (The exports of one run
// write the same file one after the other, so the earlier file is judged in process, by the
// command interface's own test.)
TEST_F(Libreria, AFetchThatFailsIsAnsweredToTheHostAsAFailure) {
    // Each case gets its own target file, fileN.txt, under "guasti".
    const QString l = t_->programDir() + QStringLiteral("/lavoro/guasti");
    QDir().mkpath(l);
    struct Caso {
        const char* guasto;
        std::vector<std::pair<const char*, const char*>> fallimenti;
    };
    // The first field is the fault text passed to the host through KELVARA_GUASTO_FETCH. The
    // second lists which exports must answer a failure, and with what.
    const Caso casi[] = {
        {"FROM MET_Q WHERE:2", {{"estrai", "-1"}, {"esporta", "0"}, {"plarko", "0"}}},
        {"from AZIENDEMETEL A:1", {{"sigleproduttori", "-1"}}},
        {"GRUPPO<>'LISTINI_METEL':1", {{"nometel", "-1"}}},
        {"IDSCHEDA from SCHEDESCONTO:1", {{"elencoschedecsv", "0"}}},
    };
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.guasto);
        const QString f = l + QStringLiteral("/file%1.txt").arg(++n);
        QMap<QString, QString> u;
        // With a single target, every answer key ends in "_0".
        ASSERT_EQ(eseguiOspite({QStringLiteral("destinazioni"), t_->programDir(), f}, &u,
                               {{QStringLiteral("KELVARA_GUASTO_FETCH"), QString::fromLatin1(c.guasto)}}),
                  0)
            << stderr_.toStdString();
        for (const auto& [nome, valore] : c.fallimenti)
            EXPECT_EQ(u.value(QStringLiteral("%1_0").arg(QLatin1String(nome)), QStringLiteral("<manca>")), QLatin1String(valore))
                << nome;
    }
}

namespace {

// A host that makes and ends the window a hundred times, both ways, with every extraction: it
// keeps its memory and descriptors, gets the same answers each time, and after each end another
// program opens the database at once.
TEST_F(Libreria, AHundredLivesLeaveNothingBehind) {
    // The number of cycles comes from KELVARA_CICLI_OSPITE when it is positive, and is 100
    // otherwise.
    const int quanti = qEnvironmentVariableIntValue("KELVARA_CICLI_OSPITE") > 0 ? qEnvironmentVariableIntValue("KELVARA_CICLI_OSPITE") : 100;
    QMap<QString, QString> u;
    ASSERT_EQ(eseguiOspite({QStringLiteral("cicli"), t_->programDir(), t_->programDir() + QStringLiteral("/lavoro"),
                            QString::number(quanti), t_->databasePath()},
                           &u),
              0)
        << stderr_.toStdString();
    // Each cycle ends the window twice, once each way, and another program must open the database
    // after each end, so the count is 2 × quanti.
    EXPECT_EQ(u.value("aperto_da_altri"), QString::number(2 * quanti)) << u.value("perche").toStdString();
    // Nothing went wrong that the user would have been told of.
    EXPECT_FALSE(u.contains("dialogo_1")) << u.value("dialogo_1").toStdString();
    EXPECT_FALSE(stderr_.contains(QStringLiteral("si è interrotta"))) << stderr_.right(2000).toStdString();
    // ABB: 99 of 250 by code; QZX priced by BASE: 2; nothing matches NIENTE; the two TXT files.
    const QString risposte = QStringLiteral("A:99,2,0,%1,1,-1").arg(u.value("risposte").section(',', 3, 3));
    EXPECT_EQ(u.value("risposte").section(' ', 0, 0), risposte);
    // The second space-separated part must equal the first with its leading "A" replaced by "B".
    EXPECT_EQ(u.value("risposte").section(' ', 1, 1), QString(risposte).replace(0, 1, QStringLiteral("B")));
    // A key starting with "risposte_" is taken as an answer that changed in some cycle, so none
    // may appear.
    for (auto it = u.cbegin(); it != u.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith(QLatin1String("risposte_"))) << it.key().toStdString() << ": " << it.value().toStdString();
    // Resident memory in kB between the sample after 10 cycles and the last one, so the growth
    // covers quanti - 10 cycles.
    const qint64 crescita = u.value("memoria_fine").toLongLong() - u.value("memoria_inizio").toLongLong();
    std::printf("[ NOTE     ] resident memory %s kB after 10 cycles, %s kB after %d; descriptors %s, then %s\n",
                u.value("memoria_inizio").toUtf8().constData(), u.value("memoria_fine").toUtf8().constData(), quanti,
                u.value("descrittori_inizio").toUtf8().constData(), u.value("descrittori_fine").toUtf8().constData());
    // A leak of a connection costs more than a megabyte a cycle; the allocator's own growth and
    // Qt's caches stay well below this bound.
    EXPECT_LT(crescita, 40 * 1024) << "kB grown over " << quanti - 10 << " cycles";
    // At most two more open descriptors at the end than at the start.
    EXPECT_LE(u.value("descrittori_fine").toInt(), u.value("descrittori_inizio").toInt() + 2);
}

} // namespace

namespace {

// Calls from a thread other than the host's user-interface thread are refused at once with
// each call's failure answer and a line on standard error, the host does not crash, and the
// window goes on working from the user-interface thread.
TEST_F(Libreria, ACallFromAnotherThreadIsRefusedAndTheLibraryStaysUsable) {
    QMap<QString, QString> u;
    // "filo" mode makes calls from other threads and from the user-interface thread.
    ASSERT_EQ(eseguiOspite({QStringLiteral("filo"), t_->programDir(), t_->programDir() + QStringLiteral("/lavoro")}, &u), 0)
        << stderr_.toStdString();
    const QString errore = QStringLiteral("!ERRORE:");
    const std::vector<std::pair<const char*, QString>> attesi = {
        {"crea", "1"}, {"t_crea", errore}, {"t_createandshow", errore}, {"t_hideshow", "0"}, {"t_setstate", "0"},
        {"t_setposition", "0"}, {"t_setmenuvisible", "0"}, {"t_setelencovisible", "0"},
        {"t_elencolis", "\"errore\""}, {"t_siglelistino", "\"errore\""}, {"t_interroga", "0"}, {"t_estrai", "-1"},
        {"t_estraixml", "[]"}, {"t_estraixml2", "[]"}, {"t_sigleproduttori", "-1"}, {"t_nometel", "-1"},
        {"t_elencoschede", "errore"}, {"t_elencoschedecsv", "0"}, {"t_esporta", "0"}, {"t_plarko", "0"},
        {"t_close", "-1"}, {"t_destroy", "ok"},
        // Two threads hammering the library while this one works: this one gets its answers.
        {"qui_durante", "495"}, {"estraixml2", "99"}, {"estrai", "1"}, {"distrutto", "ok"},
        {"t_gofunction", errore}, {"fine", "0"}};
    // The same rule as the window-less table: error answers by prefix, all others exactly, and
    // "<manca>" fails.
    for (const auto& [nome, valore] : attesi) {
        const QString got = u.value(QString::fromLatin1(nome), QStringLiteral("<manca>"));
        if (valore == errore) EXPECT_TRUE(got.startsWith(errore)) << nome << ": " << got.toStdString();
        else EXPECT_EQ(got, valore) << nome;
    }
    EXPECT_TRUE(u.value("elencolis").contains(QLatin1String("LISTINI_METEL;"))) << u.value("elencolis").toStdString();
    EXPECT_TRUE(u.value("gofunction").contains(QLatin1String("LISTINI_METEL;"))) << u.value("gofunction").toStdString();
    // Nothing the other threads asked was written.
    for (const char* f : {"filo_p.txt", "filo_n.txt", "filo.csv", "filo_e.csv", "filo_k.csv"})
        EXPECT_FALSE(QFileInfo::exists(lavoro(QString::fromLatin1(f)))) << f;
    // Each refusal is told on standard error, naming the call.
    for (const char* n : {"Estrai_XML2", "GetElencoLis", "CreateWMainListini", "GoFunction"})
        EXPECT_TRUE(stderr_.contains(QStringLiteral("DLL_OrvikLis: %1 rifiutata").arg(QLatin1String(n)))) << n;
    EXPECT_FALSE(u.contains("dialogo_1")) << u.value("dialogo_1").toStdString();
}

// Inside the host a question of the library is a dialog in front of the user: deleting every
// article of the current list from the shown window's navigator asks first, the user answers
// No, and every article is still there.
TEST_F(Libreria, AQuestionInsideTheHostIsAskedAndNoKeepsEverything) {
    QMap<QString, QString> u;
    ASSERT_EQ(eseguiOspite({QStringLiteral("conferma"), t_->programDir()}, &u), 0) << stderr_.toStdString();
    EXPECT_EQ(u.value("createandshow"), "1");
    EXPECT_EQ(u.value("voce"), "1");
    // ASSERT stops here if the list does not start at "99,2", so the comparison after the answer
    // is meaningful.
    ASSERT_EQ(u.value("articoli_prima"), "99,2");
    int domande = 0;
    // Walks dialogo_1, dialogo_2 and so on until the first missing number. Only dialogs with the
    // irreversible-operation text count, and each must have been answered "No".
    for (int i = 1; u.contains(QStringLiteral("dialogo_%1").arg(i)); ++i) {
        const QString testo = u.value(QStringLiteral("dialogo_%1").arg(i));
        if (!testo.contains(QStringLiteral("L'operazione è irreversibile."))) continue;
        ++domande;
        EXPECT_TRUE(testo.contains(QLatin1String("LISTINI_METEL"))) << testo.toStdString();
        EXPECT_EQ(u.value(QStringLiteral("risposta_%1").arg(i)), "No");
    }
    // Exactly one such question is asked.
    EXPECT_EQ(domande, 1) << stderr_.toStdString();
    EXPECT_EQ(u.value("articoli_dopo"), "99,2");
    EXPECT_EQ(u.value("close"), "-1");
}

} // namespace

namespace {

// A host with no descriptor left cannot have the window: the error says so, the settings are
// left as they are (no copy, nothing rewritten), and with descriptors again the window comes.
TEST_F(Libreria, NoDescriptorLeftIsNotTakenForUnusableSettings) {
    QFile cfg(t_->configPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    // The settings bytes before the run, compared whole at the end.
    const QByteArray prima = cfg.readAll();
    cfg.close();
    QMap<QString, QString> u;
    ASSERT_EQ(eseguiOspite({QStringLiteral("descrittori"), t_->programDir()}, &u), 0) << stderr_.toStdString();
    EXPECT_EQ(u.value("crea_prima"), "1") << stderr_.toStdString();
    // The refusal must be an error that names the lack of open files. It must not speak of default
    // settings.
    EXPECT_TRUE(u.value("crea_senza").startsWith(QLatin1String("!ERRORE:"))) << u.value("crea_senza").toStdString();
    EXPECT_TRUE(u.value("crea_senza").contains(QStringLiteral("non ha più file aperti"))) << u.value("crea_senza").toStdString();
    EXPECT_FALSE(u.value("crea_senza").contains(QLatin1String("predefinit"))) << u.value("crea_senza").toStdString();
    EXPECT_EQ(u.value("crea_dopo"), "1") << stderr_.toStdString();
    EXPECT_TRUE(u.value("elencolis").contains(QLatin1String("LISTINI_METEL;")));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cfg.readAll(), prima);
    // No backup copy named CFGDB.txt.bak* may appear in the program folder.
    const QStringList copie = QDir(t_->programDir()).entryList({QStringLiteral("CFGDB.txt.bak*")});
    EXPECT_TRUE(copie.isEmpty()) << copie.join(' ').toStdString();
}

} // namespace

namespace {

// The database on a server that restarts between two calls of the host: the call that meets
// the lost connection answers empty and the user is told once, in a dialog; the next call
// attaches again and answers as before.
TEST_F(Libreria, AfterTheServerRestartsTheNextCallAttachesAgain) {
    kvtest::PrivateServer server;
    QString perche;
    // A missing server install skips the test, and any other start failure fails it.
    if (!server.start(QStringLiteral("kvtest"), &perche)) {
        if (perche.contains(QLatin1String("not installed"))) GTEST_SKIP() << perche.toStdString();
        FAIL() << perche.toStdString();
    }
    const QString servito = server.folder() + QStringLiteral("/Servito.FDB");
    // The host works on a copy in the server's folder, so the suite's own database file is not the
    // one served.
    ASSERT_TRUE(QFile::copy(t_->databasePath(), servito));
    // The settings name the server for this test only.
    QFile cfg(t_->configPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const QByteArray impostazioni = cfg.readAll();
    cfg.close();
    // Its destructor writes the original settings back when the test leaves this scope, including
    // after a failed ASSERT returns early.
    struct Ripristina {
        QString file;
        QByteArray testo;
        ~Ripristina() {
            QFile f(file);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(testo);
        }
    } ripristina{t_->configPath(), impostazioni};
    {
        // The settings are pointed at the served copy over TCP/IP at the server's port, and saved
        // before the host starts.
        kv::IniFile ini(t_->configPath());
        ini.write(QStringLiteral("Listini"), QStringLiteral("Database"), servito);
        ini.write(QStringLiteral("Generale"), QStringLiteral("Protocol"), QStringLiteral("TCPIP"));
        ini.write(QStringLiteral("Generale"), QStringLiteral("Server"), QStringLiteral("127.0.0.1/%1").arg(server.port()));
        ini.write(QStringLiteral("Generale"), QStringLiteral("Password"), QStringLiteral("kvtest"));
        ASSERT_TRUE(ini.save());
    }
    // The host is started here and not through eseguiOspite, because the test must wait for it and
    // the server must restart while it runs.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), t_->programDir() + QStringLiteral("/home"));
    p.setProcessEnvironment(env);
    p.start(t_->programDir() + QStringLiteral("/orvik_host_test"), {QStringLiteral("riavvio"), t_->programDir()});
    QByteArray uscita;
    QElapsedTimer t;
    t.start();
    // Polls once a second, for up to 300000 ms, until "pronto=1" appears or the host exits.
    while (!uscita.contains("pronto=1\n") && p.state() != QProcess::NotRunning && t.elapsed() < 300000) {
        p.waitForReadyRead(1000);
        uscita += p.readAllStandardOutput();
    }
    ASSERT_TRUE(uscita.contains("pronto=1\n")) << uscita.toStdString() << p.readAllStandardError().toStdString();
    // The server restarts while the host waits. Only then does the host get a line and the end of
    // its standard input.
    ASSERT_TRUE(server.restart(&perche)) << perche.toStdString();
    p.write("\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(300000));
    uscita += p.readAllStandardOutput();
    const QString errori = QString::fromUtf8(p.readAllStandardError());
    QMap<QString, QString> u;
    // Parsed as eseguiOspite does: split at the first '=', with a later key overwriting an earlier
    // one.
    for (const QString& r : QString::fromUtf8(uscita).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        u.insert(r.section(QLatin1Char('='), 0, 0), r.section(QLatin1Char('='), 1));
    EXPECT_EQ(u.value("crea"), "1") << errori.toStdString();
    EXPECT_EQ(u.value("prima"), "99");
    EXPECT_EQ(u.value("durante"), "0") << "the call that met the lost connection";
    EXPECT_EQ(u.value("dopo"), "99") << errori.toStdString();
    EXPECT_EQ(u.value("ancora"), "99");
    EXPECT_TRUE(u.value("elencolis").contains(QLatin1String("LISTINI_METEL;")));
    int persa = 0;
    for (int i = 1; u.contains(QStringLiteral("dialogo_%1").arg(i)); ++i)
        if (u.value(QStringLiteral("dialogo_%1").arg(i)).contains(QStringLiteral("La connessione al database si è interrotta."))) ++persa;
    EXPECT_EQ(persa, 1) << uscita.toStdString();
    EXPECT_FALSE(errori.contains(QStringLiteral("si è interrotta"))) << "told in the dialog, not on standard error";
}

} // namespace
