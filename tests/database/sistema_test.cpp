/*
 * Checks the system helpers: digit and text functions, file listing, guarded folder deletion,
 * special and export folder rules, the internet probe, process counting, embedded version info,
 * zip extraction and window messages. It also checks the file and input dialogs, driven through
 * replaceable hooks. FakeHome points HOME at a fresh temporary folder for each test and restores
 * the environment afterwards, so every special folder resolves under it. The dialog tests install
 * a hook that records the request and returns a preset answer, and they put the previous hook back
 * at the end.
 */
#include "database/UChiediRoba.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "platform/net/Zip.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/VersionInfo.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

// Creates the parent folders first. The ASSERT only returns from this helper when the file cannot
// be opened.
void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Points HOME (and so the desktop, documents and data folders) into a temporary folder, so that
// nothing a test refuses or creates can touch the real ones.
class FakeHome : public ::testing::Test {
protected:
    // tmp_ is a member, so each test gets its own temporary home.
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        home_ = tmp_.path() + QStringLiteral("/home");
        QDir().mkpath(home_);
        // Each variable's value, and whether it was set at all, is saved before it is unset, so
        // TearDown can tell an empty value from an absent one.
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DESKTOP_DIR"}) {
            saved_.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
            qunsetenv(v);
        }
        // HOME is set after the loop, because the loop has just unset it.
        qputenv("HOME", home_.toLocal8Bit());
    }
    void TearDown() override {
        // Variables that were absent before the test are unset again rather than left empty.
        for (const auto& s : saved_) {
            if (s.set) qputenv(s.name, s.value);
            else qunsetenv(s.name);
        }
    }
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir tmp_;
    QString home_;
    QList<Saved> saved_;
};

} // namespace

TEST(Sistema, SoloCifreAndSostituisciTesto) {
    // The empty string counts as digits only. Blanks, signs and separators do not.
    const std::pair<const char*, bool> digits[] = {{"", true}, {"0123456789", true}, {"12a", false},
                                                   {" 1", false}, {"1,5", false}, {"-1", false}};
    for (auto [text, expected] : digits) EXPECT_EQ(SoloCifre(QString::fromUtf8(text)), expected) << text;
    // Digits from another script are refused; only 0-9 count.
    EXPECT_FALSE(SoloCifre(QStringLiteral("١٢")));  // digits of other scripts are not 0-9

    struct Case {
        const char *text, *oldText, *newText, *expected;
    };
    const Case cases[] = {{"a-b-c", "-", "--", "a--b--c"},  // inserted text is not searched again
                          {"aaa", "aa", "a", "aa"},          // left to right, no overlaps
                          {"Il *** partirà", "***", "listino", "Il listino partirà"},
                          {"abc", "", "x", "abc"},           // an empty old text changes nothing
                          {"abc", "b", "b", "abc"},          // old equals new: nothing at all
                          {"ABC", "b", "x", "ABC"}};         // letter case matters
    for (const Case& c : cases) {
        QString t = QString::fromUtf8(c.text);
        // Changes the string in place.
        SostituisciTesto(t, QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText));
        EXPECT_EQ(t, QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(Sistema, ElencoFileListsFilesOnlyHiddenIncluded) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"));
    writeFile(dir.filePath(".nascosto.txt"));
    writeFile(dir.filePath("B.TXT"));
    writeFile(dir.filePath("c.dat"));
    QDir(dir.path()).mkdir("cartella.txt");

    // Seeded with a stale entry to show that the list is replaced, not appended to.
    QStringList list{QStringLiteral("vecchio")};
    ElencoFile(dir.filePath("*.txt"), list);
    list.sort();
    // Only bare names are returned. Matching ignores case, so "*.txt" finds B.TXT, hidden files
    // are included, and the folder named cartella.txt is left out.
    EXPECT_EQ(list, (QStringList{".nascosto.txt", "B.TXT", "a.txt"}));

    ElencoFile(dir.filePath("*.*"), list);
    // "*.*" gives the four files, including c.dat and the hidden one, and still no folder.
    EXPECT_EQ(list.size(), 4);
    ElencoFile(dir.filePath("*.zzz"), list);
    EXPECT_TRUE(list.isEmpty());
    list << "x";
    // A folder that does not exist empties the list, the same as a mask that matches nothing.
    ElencoFile(dir.filePath("manca/*.txt"), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(FakeHome, CancellaCartellaRefusesProtectedFoldersAndDeletesOthers) {
    const QString desktop = CartellaSpeciale(CSIDL_DESKTOP);
    // The desktop must resolve inside the fake home, or the refused deletions below could act on
    // the real one.
    ASSERT_TRUE(desktop.startsWith(home_)) << desktop.toStdString();
    const QString documents = CartellaSpeciale(CSIDL_PERSONAL);
    const QString appData = CartellaSpeciale(CSIDL_APPDATA);
    for (const QString& p : {desktop, documents, appData}) QDir().mkpath(p);
    writeFile(desktop + "/keep.txt");

    // The refused paths are: empty, blank, the root, system folders, the home folder with or
    // without a slash, the temporary roots, every special folder, a path through ".." that comes
    // back to the home folder, and a folder that does not exist.
    const QStringList refused = {QString(), QStringLiteral("   "), QStringLiteral("/"), QStringLiteral("/tmp"),
                                 QStringLiteral("/usr"), home_, home_ + QStringLiteral("/"), tmp_.path(),
                                 desktop, documents, appData, QDir::tempPath(),
                                 home_ + QStringLiteral("/../home"), home_ + QStringLiteral("/manca")};
    for (const QString& p : refused) EXPECT_FALSE(CancellaCartella(p)) << p.toStdString();
    // The desktop's file survives, so a refusal deletes nothing.
    EXPECT_TRUE(QFile::exists(desktop + "/keep.txt"));

    // A working folder goes with everything in it; a link inside is removed, not followed.
    const QString outside = tmp_.path() + QStringLiteral("/fuori/salvo.txt");
    writeFile(outside);
    const QString work = appData + QStringLiteral("/BRENTILIS/tmp");
    writeFile(work + "/a/b/c.txt");
    writeFile(work + "/.nascosto");
    // The link points at the folder that holds the outside file.
    ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), work + "/collegamento"));
    EXPECT_TRUE(CancellaCartella(work));
    EXPECT_FALSE(QFileInfo::exists(work));
    // The outside file survives, so the link was removed without being followed.
    EXPECT_TRUE(QFile::exists(outside));
    // Only the named folder goes; its parent stays.
    EXPECT_TRUE(QFileInfo::exists(appData + "/BRENTILIS"));

    // A link to a folder is refused as a whole.
    const QString link = home_ + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), link));
    // A path that is itself a link to a folder is refused, even though the folder it names is an
    // ordinary one.
    EXPECT_FALSE(CancellaCartella(link));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(FakeHome, CartellaSpecialeMapsKnownIdsAndCreatesNothing) {
    // Both desktop ids give the same folder.
    EXPECT_EQ(CartellaSpeciale(CSIDL_DESKTOP), CartellaSpeciale(CSIDL_DESKTOPDIRECTORY));
    EXPECT_EQ(CartellaSpeciale(CSIDL_PROFILE), home_);
    for (int id : {CSIDL_DESKTOP, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL, CSIDL_MYPICTURES})
        EXPECT_TRUE(CartellaSpeciale(id).startsWith(home_)) << id;
    // Unknown ids give an empty path.
    EXPECT_TRUE(CartellaSpeciale(0x7777).isEmpty());
    EXPECT_TRUE(CartellaSpeciale(-1).isEmpty());
    // Looking up the desktop does not create it inside the fresh home.
    EXPECT_FALSE(QFileInfo::exists(CartellaSpeciale(CSIDL_DESKTOP)));
}

TEST_F(FakeHome, CartellaEsportazioneAmmessaRefusesSpecialAndShortFolders) {
    const QString desktop = CartellaSpeciale(CSIDL_DESKTOP);
    struct Caso {
        QString cartella;
        bool ammessa;
    };
    // Refused: the desktop in any letter case or with a trailing slash, the home and documents
    // folders, program folders in any case, a drive root, a very short path and an empty one.
    // Admitted: a subfolder of the desktop and an ordinary folder.
    const Caso casi[] = {
        {desktop, false},
        {desktop + QStringLiteral("/"), false},
        {desktop.toLower(), false},
        {home_, false},
        {CartellaSpeciale(CSIDL_PERSONAL), false},
        {QStringLiteral("c:\\program files"), false},
        {QStringLiteral("C:\\Programmi"), false},
        {QStringLiteral("C:\\"), false},
        {QStringLiteral("/ab"), false},
        {QString(), false},
        {desktop + QStringLiteral("/EXPORT_BRENTI"), true},
        {QStringLiteral("/srv/export"), true},
    };
    for (const Caso& c : casi) EXPECT_EQ(CartellaEsportazioneAmmessa(c.cartella), c.ammessa) << c.cartella.toStdString();
}

TEST(Sistema, ConnessioneInternetCanBeAnsweredByAProbe) {
    // Only checks that the real check returns; its answer depends on the machine.
    const bool real = ConnessioneInternet();  // whatever this machine says, it must not fail
    (void)real;
    // Setting a probe returns the previous one, which is put back at the end so later code gets
    // the original behaviour.
    auto old = SetConnessioneInternetProbe([] { return false; });
    EXPECT_FALSE(ConnessioneInternet());
    SetConnessioneInternetProbe([] { return true; });
    EXPECT_TRUE(ConnessioneInternet());
    SetConnessioneInternetProbe(old);
}

TEST(Sistema, ContaProcessiMatchesNameAndFullPathIgnoringCase) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("OrvikLis_QUENDAREX_LIS.exe");
    // A copy of sleep under this name makes the running processes carry the name being searched
    // for.
    ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A name in another letter case still matches, and nothing is running yet.
    EXPECT_EQ(ContaProcessi("orviklis_quendarex_lis.EXE"), 0);
    QProcess p1, p2;
    p1.start(exe, {"30"});
    p2.start(exe, {"30"});
    ASSERT_TRUE(p1.waitForStarted());
    ASSERT_TRUE(p2.waitForStarted());
    EXPECT_EQ(ContaProcessi("orviklis_quendarex_lis.EXE"), 2);
    // A full path in upper case also matches both processes.
    EXPECT_EQ(ContaProcessi(exe.toUpper()), 2);
    // Part of the name does not match.
    EXPECT_EQ(ContaProcessi("OrvikLis_QUENDAREX"), 0);
    EXPECT_EQ(ContaProcessi(""), 0);
    p1.kill();
    p2.kill();
    // Waiting for both to finish makes sure they are gone before the final count.
    p1.waitForFinished();
    p2.waitForFinished();
    EXPECT_EQ(ContaProcessi("OrvikLis_QUENDAREX_LIS.exe"), 0);
}

TEST(Sistema, VersioneFileReadsTheEmbeddedBlockAndRefusesOtherFiles) {
    // The test executable itself carries a version block.
    const QString self = QCoreApplication::applicationFilePath();
    bool ok = false;
    const QString v = VersioneFile(self, &ok);
    ASSERT_TRUE(ok);
    const QStringList parts = v.split('.');
    // The version is four dot-separated numbers, each made of digits only.
    ASSERT_EQ(parts.size(), 4) << v.toStdString();
    for (const QString& n : parts) EXPECT_TRUE(SoloCifre(n) && !n.isEmpty());

    kv::VersionInfo info;
    ASSERT_TRUE(kv::readVersionInfo(self, info));
    EXPECT_EQ(info.fileVersion(), v);
    // Strings are looked up by a language and code page key. The block has them under this key and
    // not under the other one.
    EXPECT_FALSE(info.stringValue("041004E4", "LegalCopyright").isEmpty());
    EXPECT_FALSE(info.stringValue("041004E4", "ProductName").isEmpty());
    EXPECT_TRUE(info.stringValue("040904E4", "LegalCopyright").isEmpty());  // another language

    QTemporaryDir dir;
    QFile selfFile(self);
    ASSERT_TRUE(selfFile.open(QIODevice::ReadOnly));
    // The first 200 bytes of a real executable stand for a truncated file.
    writeFile(dir.filePath("troncato"), selfFile.read(200));
    writeFile(dir.filePath("testo.exe"), "MZ non un eseguibile");
    writeFile(dir.filePath("vuoto"), "");
    // Every case must be refused: a truncated file, a fake header, an empty file, a missing file,
    // and an executable with no version block.
    for (const QString& p : {dir.filePath("troncato"), dir.filePath("testo.exe"), dir.filePath("vuoto"),
                             dir.filePath("manca"), QStringLiteral("/bin/sleep")}) {
        // Starts true, so the test sees VersioneFile set it false.
        bool fileOk = true;
        EXPECT_TRUE(VersioneFile(p, &fileOk).isEmpty()) << p.toStdString();
        EXPECT_FALSE(fileOk) << p.toStdString();
        QString why;
        EXPECT_FALSE(kv::readVersionInfo(p, info, &why));
        // Each refusal fills in a reason.
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(Sistema, ScompattaZipExtractsAndRefusesHostileMembers) {
    QTemporaryDir dir;
    writeFile(dir.filePath("src/LISTINO.TXT"), "riga\r\n");
    const QString good = dir.filePath("buono.zip");
    ASSERT_TRUE(kv::zip::create(good, {dir.filePath("src/LISTINO.TXT")}));
    // A file already in the target folder is overwritten by the archive's member.
    writeFile(dir.filePath("out/LISTINO.TXT"), "vecchio");
    EXPECT_TRUE(ScompattaZip(good, dir.filePath("out")));
    QFile f(dir.filePath("out/LISTINO.TXT"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("riga\r\n"));

    const QString bad = dir.filePath("cattivo.zip");
    {
        int err = 0;
        // Built directly with libzip, so that a member can carry a name that climbs out of the
        // target folder.
        zip_t* z = zip_open(bad.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        static const char payload[] = "x";
        zip_source_t* src = zip_source_buffer(z, payload, 1, 0);
        ASSERT_GE(zip_file_add(z, "../evaso.txt", src, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    QString why;
    EXPECT_FALSE(ScompattaZip(bad, dir.filePath("out2"), &why));
    // The refused archive writes nothing outside the target folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("evaso.txt")));
    // A missing archive is refused too; the reason argument is optional.
    EXPECT_FALSE(ScompattaZip(dir.filePath("manca.zip"), dir.filePath("out3")));
}

TEST(Sistema, InviaMessaggioFinestraWithNobodyListeningAnswersOne) {
    EXPECT_EQ(WM_AVVISO_LISTINI, 5266);
    // No window of that class exists in the test, and the call then returns 1.
    EXPECT_EQ(InviaMessaggioFinestra(kClasseAvvisoListini, WM_AVVISO_LISTINI_OFFSET, 1), 1);
}

TEST_F(FakeHome, ChiediFileDestinazioneBuildsTheNameAndAppliesTheAnswer) {
    kv::FileChooserRequest seen;
    QString answer;
    // The hook records each request. An empty answer stands for a cancelled chooser.
    auto old = kv::setFileChooserHook([&](const kv::FileChooserRequest& r) {
        seen = r;
        return answer;
    });

    answer = tmp_.path() + "/uscita";
    QString chosen = "prima";
    // With the first flag set, the suggested name is reduced (here "Listino rame 2014" becomes
    // L2014) and the extension is appended. An empty folder becomes the desktop, and an empty
    // title gets the default one. The answer without an extension gets ".xls" added.
    EXPECT_TRUE(ChiediFileDestinazione("Listino rame 2014", "", ".xls", "File Excel", true, false, "", chosen));
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.fileName, "L2014.xls");
    EXPECT_EQ(seen.folder, CartellaSpeciale(CSIDL_DESKTOPDIRECTORY));
    EXPECT_EQ(seen.title, "Seleziona file di destinazione");
    EXPECT_EQ(seen.filterDescription, "File Excel");
    EXPECT_EQ(seen.filterMask, "*.xls");
    EXPECT_EQ(chosen, tmp_.path() + "/uscita.xls");

    // No extension, no clean name: the name as given; an empty one is NUOVO.
    EXPECT_TRUE(ChiediFileDestinazione("", "/srv", "", "", false, false, "Salva", chosen));
    EXPECT_EQ(seen.fileName, "NUOVO");
    EXPECT_EQ(seen.folder, "/srv");
    EXPECT_EQ(seen.title, "Salva");
    EXPECT_TRUE(seen.filterMask.isEmpty());
    EXPECT_EQ(chosen, answer);

    // An existing file is deleted at once with the flag; a path with an extension keeps it.
    answer = tmp_.path() + "/esiste.txt";
    writeFile(answer);
    // With the delete flag set, the chosen file is removed before returning. An answer that
    // already has an extension is kept as it is.
    EXPECT_TRUE(ChiediFileDestinazione("x", "", ".xls", "", false, true, "", chosen));
    EXPECT_EQ(chosen, answer);
    EXPECT_FALSE(QFile::exists(answer));

    // The folder asked for is made when missing; one that cannot be made (under a file) gives its
    // nearest existing folder.
    answer = tmp_.path() + "/scelto.xls";
    const QString manca = tmp_.path() + "/nuova/cartella";
    // The missing folder is created before the chooser opens.
    EXPECT_TRUE(ChiediFileDestinazione("x", manca, ".xls", "", false, false, "", chosen));
    EXPECT_EQ(seen.folder, manca);
    EXPECT_TRUE(QFileInfo(manca).isDir());
    writeFile(tmp_.path() + "/unfile");
    // A folder that cannot be created falls back to its nearest existing ancestor, here the
    // temporary root.
    EXPECT_TRUE(ChiediFileDestinazione("x", tmp_.path() + "/unfile/sotto", ".xls", "", false, false, "", chosen));
    EXPECT_EQ(seen.folder, tmp_.path());

    answer.clear();  // cancelled
    chosen = "prima";
    // A cancel returns false and clears the chosen path.
    EXPECT_FALSE(ChiediFileDestinazione("x", "", ".xls", "", false, true, "", chosen));
    EXPECT_TRUE(chosen.isEmpty());
    kv::setFileChooserHook(old);
}

TEST_F(FakeHome, ChiediFileOrigineHonoursFolderAndMustExist) {
    kv::FileChooserRequest seen;
    QString answer;
    auto old = kv::setFileChooserHook([&](const kv::FileChooserRequest& r) {
        seen = r;
        return answer;
    });
    const QString existing = tmp_.path() + "/LISTINO.TXT";
    writeFile(existing);

    QString chosen;
    answer = existing;
    // The arguments are folder, file name, title, must-exist flag, filter description, mask and
    // chosen path. The suggested name is stripped of its old folder and its blanks.
    EXPECT_TRUE(ChiediFileOrigine(tmp_.path(), "C:\\vecchia\\ LISTINO.TXT ", "Apri", true, "Testo", "*.txt", chosen));
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.folder, tmp_.path());
    EXPECT_EQ(seen.fileName, "LISTINO.TXT");
    EXPECT_EQ(seen.title, "Apri");
    EXPECT_EQ(seen.filterMask, "*.txt");
    EXPECT_EQ(chosen, existing);

    answer = tmp_.path() + "/manca.txt";
    // A missing folder falls back to the desktop. With the must-exist flag set, an answer that
    // names a missing file gives false and clears the chosen path.
    EXPECT_FALSE(ChiediFileOrigine(tmp_.path() + "/non-esiste", "", "", true, "", "", chosen));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(seen.folder, CartellaSpeciale(CSIDL_DESKTOP));
    EXPECT_TRUE(seen.filterMask.isEmpty());
    EXPECT_TRUE(ChiediFileOrigine("", "", "", false, "", "", chosen));  // without the flag: as typed
    EXPECT_EQ(chosen, answer);
    kv::setFileChooserHook(old);
}

TEST(Sistema, ChiediRobaKindsThroughTheHook) {
    kv::InputRequest seen;
    int calls = 0;
    std::optional<QVariant> answer;
    // An empty optional stands for a cancelled dialog. An empty QVariant stands for a dialog
    // confirmed with no value.
    auto old = kv::setInputDlgHook([&](const kv::InputRequest& r) {
        seen = r;
        ++calls;
        return answer;
    });
    QVariant out = QStringLiteral("intatto");

    // A kind outside 1..3 shows the dialog without an editor: confirmed, true and out
    // untouched; cancelled, false.
    for (int tipo : {0, 4, -1}) {
        answer = QVariant();
        calls = 0;
        EXPECT_TRUE(ChiediRoba("c1", "c2", tipo, 1, out)) << tipo;
        EXPECT_EQ(calls, 1) << tipo;
        EXPECT_EQ(seen.kind, kv::InputKind::None) << tipo;
        EXPECT_EQ(seen.content, "c1");
        EXPECT_EQ(seen.instruction, "c2");
        EXPECT_EQ(out.toString(), "intatto") << tipo;
        answer.reset();
        EXPECT_FALSE(ChiediRoba("c1", "c2", tipo, 1, out)) << tipo;
        EXPECT_EQ(out.toString(), "intatto") << tipo;
    }

    // Date: 1 means an empty editor; a date or a readable text is delivered.
    answer = QVariant(QDate(2014, 3, 1));
    EXPECT_TRUE(ChiediRoba("Contenuto", "Istruzione", 1, 1, out));
    // With the date kind, the initial value 1 reaches the hook as an invalid date, which means an
    // empty editor.
    EXPECT_FALSE(seen.initial.toDate().isValid());
    EXPECT_EQ(seen.kind, kv::InputKind::Date);
    EXPECT_EQ(seen.content, "Contenuto");
    EXPECT_EQ(seen.instruction, "Istruzione");
    EXPECT_EQ(seen.title, QCoreApplication::applicationName());
    EXPECT_EQ(out.toDate(), QDate(2014, 3, 1));
    // A text answer is read day first, so it gives 5 June 2015.
    answer = QVariant(QStringLiteral("05/06/2015"));
    EXPECT_TRUE(ChiediRoba("", "", 1, QDate(2010, 1, 2), out));
    EXPECT_EQ(seen.initial.toDate(), QDate(2010, 1, 2));
    EXPECT_EQ(out.toDate(), QDate(2015, 6, 5));
    out = QStringLiteral("intatto");
    // A date that does not exist, such as 31 February, gives false and leaves out untouched.
    answer = QVariant(QStringLiteral("31/02/2015"));
    EXPECT_FALSE(ChiediRoba("", "", 1, 1, out));
    EXPECT_EQ(out.toString(), "intatto");

    // Text.
    answer = QVariant(QStringLiteral("nuovo"));
    EXPECT_TRUE(ChiediRoba("", "", 2, 1, out));
    // With the text kind, the initial value 1 reaches the hook as an empty text.
    EXPECT_TRUE(seen.initial.toString().isEmpty());
    EXPECT_EQ(out.toString(), "nuovo");
    EXPECT_TRUE(ChiediRoba("", "", 2, QStringLiteral("iniziale"), out));
    EXPECT_EQ(seen.initial.toString(), "iniziale");

    // Choice among the items of an array.
    answer = QVariant(QStringLiteral("b"));
    EXPECT_TRUE(ChiediRoba("", "", 3, QVariantList{"a", "b", "c"}, out));
    // The list passed as the initial value reaches the hook as its items.
    EXPECT_EQ(seen.initial.toStringList(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(out.toString(), "b");

    // Cancelled: false, out untouched.
    answer.reset();
    out = QStringLiteral("intatto");
    // All three kinds answer false on cancel, and none of them changes out.
    for (int tipo : {1, 2, 3}) EXPECT_FALSE(ChiediRoba("", "", tipo, 1, out));
    EXPECT_EQ(out.toString(), "intatto");
    kv::setInputDlgHook(old);
}
