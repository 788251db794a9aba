// AboutBrenti as the program uses it: a program folder of its own holding a test host and the
// library (and the logo and credits files, or not); the host loads the library by absolute
// path, drives the window through the exports and GoFunction, and prints what it saw.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

// Lets gtest print a QString as quoted text in a failed comparison, instead of its raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString cartellaBuild() { return qEnvironmentVariable("KELVARA_BUILD_DIR"); }
QString libreria() { return cartellaBuild() + QStringLiteral("/about/AboutBrenti.so"); }

// The legal notice that info_test reads as LegalCopyright from about_host_test; the window's label
// is expected to show it when the host carries its version block.
const QString kNotiziaOspite = QStringLiteral("Copyright (C) Ospite di prova 2024");
// Text the credits area is expected to show when Credits.rtf is not in the program folder.
const QString kCreditsAssenti = QStringLiteral("File CREDITS assente o cancellato dall'utente.");

// What the host printed, in order.
struct Uscita {
    // Key/value pairs in the order the host printed them; a key is kept once per print, so a key
    // printed after several steps holds several values.
    QList<std::pair<QString, QString>> righe;
    // The host's standard error, or the message esegui sets when the host does not finish in time.
    QString errori;
    // Stays -1 when the host was killed, so atteseComuni fails on it.
    int codice = -1;

    // All values of a key in output order, or an empty list when the host never printed it.
    QStringList tutti(const QString& chiave) const {
        QStringList v;
        for (const auto& [k, valore] : righe)
            if (k == chiave) v.append(valore);
        return v;
    }
    // Returns "<manca>" for an absent key, so that an expected empty value (as "etichetta" in
    // LogoIlleggibileEProgrammaSenzaVersione) only matches when the host printed the key with
    // nothing after '='.
    QString primo(const QString& chiave) const {
        const QStringList v = tutti(chiave);
        return v.isEmpty() ? QStringLiteral("<manca>") : v.first();
    }
    QString ultimo(const QString& chiave) const {
        const QStringList v = tutti(chiave);
        return v.isEmpty() ? QStringLiteral("<manca>") : v.last();
    }
};

// A temporary folder holding copies of the library and a host, so that the host finds
// AboutLogo.tif, Credits.rtf and OTHERCFG.TXT beside itself; the folder is removed with dir_.
class ProgramFolder {
public:
    // conVersione picks about_host_test, which carries a version block, or about_host_nover, which
    // carries none.
    explicit ProgramFolder(bool conVersione = true) {
        programma_ = dir_.filePath(QStringLiteral("ospite"));
        const QString sorgente = cartellaBuild() + (conVersione ? QStringLiteral("/about/about_host_test")
                                                                : QStringLiteral("/about/about_host_nover"));
        // The && chain stops at the first failure, so ok_ is true only if the folder exists and
        // both copies succeeded.
        ok_ = dir_.isValid() && QFile::copy(libreria(), percorsoLibreria()) && QFile::copy(sorgente, programma_);
        // Gives the copied host the source's permissions, so that QProcess can start it.
        QFile::setPermissions(programma_, QFile::permissions(sorgente));
    }
    bool ok() const { return ok_; }
    QString percorso(const QString& nome) const { return dir_.filePath(nome); }
    QString percorsoLibreria() const { return dir_.filePath(QStringLiteral("AboutBrenti.so")); }

    // WriteOnly truncates, so a second call replaces the previous content. ASSERT_TRUE here
    // returns from scrivi only, not from the calling test.
    void scrivi(const QString& nome, const QByteArray& dati) const {
        QFile f(percorso(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dati);
    }
    // Expected back as "logo=40x30".
    void logo() const {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(20, 90, 160));
        ASSERT_TRUE(img.save(percorso(QStringLiteral("AboutLogo.tif")), "TIFF"));
    }
    // Traced: the \b group gives "Kelvara", \par a new line, \endash "–", \'e8 "è". The host is
    // expected to print "Kelvara\nRealizzato da Zelvo – caffè", with the line break written as the
    // two characters \n.
    void credits() const {
        scrivi(QStringLiteral("Credits.rtf"),
               R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\b Kelvara}\par Realizzato da Zelvo \endash  caff\'e8})");
    }

    Uscita esegui(const QStringList& passi) const {
        QProcess p;
        p.setProgram(programma_);
        p.setArguments(QStringList{percorsoLibreria()} + passi);
        p.setWorkingDirectory(QDir::tempPath());  // the host finds its files by its own folder
        p.start();
        Uscita u;
        // After 60 s the host is killed and an Uscita is returned with no lines and codice -1.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            u.errori = QStringLiteral("il programma ospite non ha finito");
            return u;
        }
        u.codice = p.exitCode();
        u.errori = QString::fromLocal8Bit(p.readAllStandardError());
        for (const QString& riga : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype uguale = riga.indexOf(u'=');
            if (uguale > 0) u.righe.append({riga.left(uguale), riga.mid(uguale + 1)});
        }
        return u;
    }

private:
    QTemporaryDir dir_;
    QString programma_;
    bool ok_ = false;
};

// Checks common to every run: exit code 0, a final "fine=si" (so the host got through all its
// steps), and no "errore" line.
void atteseComuni(const Uscita& u) {
    EXPECT_EQ(u.codice, 0) << u.errori.toStdString();
    EXPECT_EQ(u.ultimo(QStringLiteral("fine")), QStringLiteral("si")) << u.errori.toStdString();
    EXPECT_TRUE(u.tutti(QStringLiteral("errore")).isEmpty()) << u.tutti(QStringLiteral("errore")).join(u';').toStdString();
}

// Reads the library's dynamic symbols with nm -D --defined-only. Each line ends "type name". Every
// symbol must be of type T, and the sorted names must be exactly the five creators and GDI+
// functions.
TEST(AboutBrenti, EsportaSoloICinqueNomi) {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), libreria()});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList nomi;
    for (const QString& riga : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList campi = riga.split(u' ', Qt::SkipEmptyParts);
        // Guards the at(size - 2) below against a line with a single field.
        ASSERT_GE(campi.size(), 2) << riga.toStdString();
        nomi.append(campi.last());
        EXPECT_EQ(campi.at(campi.size() - 2), QStringLiteral("T")) << riga.toStdString();
    }
    nomi.sort();
    EXPECT_EQ(nomi, (QStringList{QStringLiteral("CreateAboutForm"), QStringLiteral("CreateAboutFormAppData"),
                                 QStringLiteral("CreateAboutFormXml"), QStringLiteral("dxFinalizeGDIPlus"),
                                 QStringLiteral("dxInitializeGDIPlus")}));
}

// Each creator, with the logo and the credits in the program folder and without them.
TEST(AboutBrenti, OgniCreatoreConESenzaFileDellInstallazione) {
    // Six runs, each in a fresh folder, so files written for one run never reach the next.
    for (const char* creatore : {"CreateAboutForm", "CreateAboutFormXml", "CreateAboutFormAppData"}) {
        for (const bool conFile : {true, false}) {
            SCOPED_TRACE(std::string(creatore) + (conFile ? " con file" : " senza file"));
            ProgramFolder cartella;
            ASSERT_TRUE(cartella.ok());
            if (conFile) {
                cartella.logo();
                cartella.credits();
            }
            QStringList passi{QStringLiteral("crea:") + QLatin1String(creatore), QStringLiteral("mostra:SHOWMODAL"),
                              QStringLiteral("stato"), QStringLiteral("clic")};
            const QString foto = cartellaBuild() + QStringLiteral("/about_window.png");
            // Only one of the six runs saves a screenshot, to about_window.png in the build
            // folder.
            const bool fotografa = conFile && QLatin1String(creatore) == QLatin1String("CreateAboutFormAppData");
            if (fotografa) passi << QStringLiteral("foto:") + foto;
            passi << QStringLiteral("chiudi") << QStringLiteral("libera") << QStringLiteral("scarica");
            const Uscita u = cartella.esegui(passi);
            atteseComuni(u);

            EXPECT_EQ(u.primo(QStringLiteral("creata")), QStringLiteral("si"));
            EXPECT_EQ(u.primo(QStringLiteral("visibile")), QStringLiteral("no"));  // not shown by its creator
            EXPECT_EQ(u.primo(QStringLiteral("titolo")), QStringLiteral("Circa ..."));
            EXPECT_EQ(u.primo(QStringLiteral("dimensioni")), QStringLiteral("524x522"));
            EXPECT_EQ(u.primo(QStringLiteral("pagina")), QStringLiteral("Produttore"));
            EXPECT_EQ(u.primo(QStringLiteral("etichetta")), kNotiziaOspite);
            EXPECT_EQ(u.primo(QStringLiteral("cursore")), QStringLiteral("mano"));
            EXPECT_EQ(u.primo(QStringLiteral("aperto")), QStringLiteral("https://www.zelvo.it/"));
            EXPECT_EQ(u.primo(QStringLiteral("pulsante")), QStringLiteral("Chiudi"));
            EXPECT_EQ(u.primo(QStringLiteral("modale")), QStringLiteral("2"));
            // The last "visibile" comes after "chiudi".
            EXPECT_EQ(u.ultimo(QStringLiteral("visibile")), QStringLiteral("no"));
            EXPECT_EQ(u.primo(QStringLiteral("liberata")), QStringLiteral("si"));
            EXPECT_EQ(u.primo(QStringLiteral("scaricata")), QStringLiteral("si"));
            if (conFile) {
                EXPECT_EQ(u.primo(QStringLiteral("logo")), QStringLiteral("40x30"));
                EXPECT_EQ(u.primo(QStringLiteral("credits")), QStringLiteral("Kelvara\\nRealizzato da Zelvo – caffè"));
                EXPECT_EQ(u.primo(QStringLiteral("creditsHtml")), QStringLiteral("grassetto"));
            } else {
                EXPECT_EQ(u.primo(QStringLiteral("logo")), QStringLiteral("vuoto"));
                EXPECT_EQ(u.primo(QStringLiteral("credits")), kCreditsAssenti);
            }
            if (fotografa) {
                EXPECT_EQ(u.primo(QStringLiteral("foto")), QStringLiteral("si"));
            }
        }
    }
}

// The style name is stored and applied on showing, so the first "stato" reports index 0 and the
// second reports 17.
TEST(AboutBrenti, LookDalNomeDelloStile) {
    ProgramFolder cartella;
    ASSERT_TRUE(cartella.ok());
    // Before the window is shown the name is only stored; it is applied on showing.
    QStringList passi{QStringLiteral("crea:CreateAboutFormAppData"), QStringLiteral("stile:Office2003Blue"),
                      QStringLiteral("stato"), QStringLiteral("mostra:SHOWMODAL"), QStringLiteral("stato")};
    // While it is shown each name is applied at once; names outside the table keep the index.
    const struct {
        // indice is the expected "Stile_1" and "stilePannello"; pagine is the expected
        // "stilePagine".
        const char* nome;
        int indice, pagine;
    } casi[] = {
        {"Whidbey", 10, 7},         {"Office2003Olive", 5, 2},   {"Office2003Silver", 18, 14},
        {"Office2007Luna", 8, 4},   {"Office2007Obsidian", 9, 14}, {"Office2007Silver", 18, 14},
        {"Office2010Blue", 17, 13}, {"Office2010Black", 19, 15},  {"office2010black", 19, 15},
        {"Sconosciuto", 19, 15},    {"", 19, 15},                 {"Office2010Silver", 18, 14},
    };
    // Each name is followed by a "stato", so case i shows up at position 2 + i of every list
    // below.
    for (const auto& c : casi) passi << QStringLiteral("stile:") + QLatin1String(c.nome) << QStringLiteral("stato");
    passi << QStringLiteral("chiudi");
    const Uscita u = cartella.esegui(passi);
    atteseComuni(u);

    // Case by case: "office2010black" gets 19 like "Office2010Black", so the name matches
    // regardless of case. "Sconosciuto" and "" then keep 19, while "Stile" still echoes the name
    // as given.
    const QStringList stile = u.tutti(QStringLiteral("Stile"));
    const QStringList indici = u.tutti(QStringLiteral("Stile_1"));
    const QStringList pagine = u.tutti(QStringLiteral("stilePagine"));
    const QStringList pannello = u.tutti(QStringLiteral("stilePannello"));
    // Guards the at() calls that follow.
    ASSERT_EQ(indici.size(), 2 + int(std::size(casi)));
    EXPECT_EQ(stile.at(0), QStringLiteral("Office2003Blue"));
    EXPECT_EQ(indici.at(0), QStringLiteral("0"));
    EXPECT_EQ(stile.at(1), QStringLiteral("Office2003Blue"));
    EXPECT_EQ(indici.at(1), QStringLiteral("17"));
    EXPECT_EQ(pagine.at(1), QStringLiteral("13"));
    EXPECT_EQ(pannello.at(1), QStringLiteral("17"));
    for (size_t i = 0; i < std::size(casi); ++i) {
        SCOPED_TRACE(casi[i].nome);
        EXPECT_EQ(stile.at(2 + i), QLatin1String(casi[i].nome));
        EXPECT_EQ(indici.at(2 + i), QString::number(casi[i].indice));
        EXPECT_EQ(pagine.at(2 + i), QString::number(casi[i].pagine));
        EXPECT_EQ(pannello.at(2 + i), QString::number(casi[i].indice));
    }
    // "CAMBIASTILE" answers nothing.
    for (const QString& r : u.tutti(QStringLiteral("risposta"))) {
        EXPECT_EQ(r, QStringLiteral("<nessuna>"));
    }
}

// Commands and show modes are accepted in lower or mixed case ("showModal", "cambiastile").
TEST(AboutBrenti, SenzaStileResteIndiceZeroEComandiInMinuscolo) {
    ProgramFolder cartella;
    ASSERT_TRUE(cartella.ok());
    const Uscita u = cartella.esegui({QStringLiteral("crea:CreateAboutFormAppData"), QStringLiteral("mostra:showModal"),
                                      QStringLiteral("comando:cambiastile=Office2007Luna"), QStringLiteral("stato"),
                                      QStringLiteral("chiudi"), QStringLiteral("mostra:showmodal"),
                                      QStringLiteral("stato"), QStringLiteral("chiudi")});
    atteseComuni(u);
    EXPECT_EQ(u.tutti(QStringLiteral("modale")), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    // applied at once while shown, and kept when the window is shown again
    EXPECT_EQ(u.tutti(QStringLiteral("Stile_1")), (QStringList{QStringLiteral("8"), QStringLiteral("8")}));

    // A new host in the same folder starts again at index 0 with an empty "Stile", so a style set
    // in the previous run is not kept in the folder.
    const Uscita v = cartella.esegui({QStringLiteral("crea:CreateAboutFormAppData"), QStringLiteral("mostra:SHOWMODAL"),
                                      QStringLiteral("stato"), QStringLiteral("chiudi")});
    atteseComuni(v);
    EXPECT_EQ(v.primo(QStringLiteral("Stile_1")), QStringLiteral("0"));
    EXPECT_EQ(v.primo(QStringLiteral("Stile_4")), QStringLiteral("6"));  // derived from index 0
    EXPECT_EQ(v.primo(QStringLiteral("Stile")), QString());
}

TEST(AboutBrenti, ComandoSconosciutoMostraIlMessaggio) {
    ProgramFolder cartella;
    ASSERT_TRUE(cartella.ok());
    const Uscita u = cartella.esegui(
        {QStringLiteral("crea:CreateAboutFormAppData"), QStringLiteral("comando:Stampa_Tutto"), QStringLiteral("libera")});
    atteseComuni(u);
    EXPECT_EQ(u.primo(QStringLiteral("messaggio")), QStringLiteral("Procedura/Funzione Stampa_Tutto non implementata."));
    EXPECT_EQ(u.primo(QStringLiteral("risposta")), QStringLiteral("<nessuna>"));
}

TEST(AboutBrenti, LogoIlleggibileEProgrammaSenzaVersione) {
    ProgramFolder cartella(false);
    ASSERT_TRUE(cartella.ok());
    // The explicit length 21 is needed because the data holds a '\0'; without it the array would
    // stop at "II*". The header is unreadable, so the logo stays empty.
    cartella.scrivi(QStringLiteral("AboutLogo.tif"), QByteArray("II*\0 non una immagine", 21));
    // No '\0' inside, so the length comes from the literal. The byte E8 is read as Windows-1252
    // and gives "è" in plain text.
    cartella.scrivi(QStringLiteral("Credits.rtf"), QByteArray("Crediti in testo semplice: caff\xE8"));
    const Uscita u = cartella.esegui({QStringLiteral("crea:CreateAboutFormAppData"), QStringLiteral("mostra:SHOWMODAL"),
                                      QStringLiteral("stato"), QStringLiteral("chiudi")});
    atteseComuni(u);
    EXPECT_EQ(u.primo(QStringLiteral("etichetta")), QString());
    EXPECT_EQ(u.primo(QStringLiteral("logo")), QStringLiteral("vuoto"));
    EXPECT_EQ(u.primo(QStringLiteral("credits")), QStringLiteral("Crediti in testo semplice: caffè"));
}

TEST(AboutBrenti, SitoDelProduttoreDalleImpostazioni) {
    const struct {
        const char* valore;
        const char* aperto;
    } casi[] = {
        {"http://listini.esempio.test/chi-siamo", "http://listini.esempio.test/chi-siamo"},
        {"  https://esempio.test/  ", "https://esempio.test/"},
        {"file:///etc/passwd", "https://www.zelvo.it/"},
        {"javascript:alert(1)", "https://www.zelvo.it/"},
        {"", "https://www.zelvo.it/"},
    };
    ProgramFolder cartella;
    ASSERT_TRUE(cartella.ok());
    for (const auto& c : casi) {
        SCOPED_TRACE(c.valore);
        // The same folder is reused, and scrivi truncates, so each case sees only its own value.
        // The [Generale] section comes first, so the key has to be found in its own section.
        cartella.scrivi(QStringLiteral("OTHERCFG.TXT"),
                        QByteArray("[Generale]\r\nAltezzaBarra=16\r\n[About]\r\nSitoProduttore=") + c.valore + "\r\n");
        const Uscita u = cartella.esegui({QStringLiteral("crea:CreateAboutFormAppData"),
                                          QStringLiteral("mostra:SHOWMODAL"), QStringLiteral("clic"),
                                          QStringLiteral("chiudi")});
        atteseComuni(u);
        // Exactly one "aperto" per run, the one from its single "clic".
        EXPECT_EQ(u.tutti(QStringLiteral("aperto")), QStringList{QString::fromLatin1(c.aperto)});
    }
}

// Three rounds in one host of create, show, free and unload. Each round must again give index 9,
// the 40x30 logo and the notice, so a reload after unloading starts from nothing left by the
// previous load.
TEST(AboutBrenti, LibreriaRicaricataDopoLoScarico) {
    ProgramFolder cartella;
    ASSERT_TRUE(cartella.ok());
    cartella.logo();
    QStringList passi;
    for (int giro = 0; giro < 3; ++giro)
        passi << QStringLiteral("crea:CreateAboutFormAppData") << QStringLiteral("stile:Office2007Obsidian")
              << QStringLiteral("mostra:SHOWMODAL") << QStringLiteral("stato") << QStringLiteral("chiudi")
              << QStringLiteral("libera") << QStringLiteral("scarica");
    const Uscita u = cartella.esegui(passi);
    atteseComuni(u);
    EXPECT_EQ(u.tutti(QStringLiteral("scaricata")).size(), 3);
    EXPECT_EQ(u.tutti(QStringLiteral("Stile_1")), QStringList(3, QStringLiteral("9")));
    EXPECT_EQ(u.tutti(QStringLiteral("logo")), QStringList(3, QStringLiteral("40x30")));
    EXPECT_EQ(u.tutti(QStringLiteral("etichetta")), QStringList(3, kNotiziaOspite));
}

} // namespace
