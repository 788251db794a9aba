// Identification of dropped price-list files, folders and archives.
#include "update/UIdentificaListini.h"

#include "platform/sys/MessageDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

using Membri = std::vector<std::pair<QString, QByteArray>>;

// Each test gets a fresh temporary folder and a message hook that answers mrOk and keeps every
// text in messages_, so a test can count what identification said.
class Identifica : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_.append(r.text);
            return int(kv::mrOk);
        });
    }
    void TearDown() override { kv::setMessageDlgHook(previous_); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Builds a zip at name inside the folder, replacing any earlier archive of that name, with
    // each member's bytes taken from membri.
    QString archive(const QString& name, const Membri& membri) const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(p).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(z, nullptr);
        std::vector<QByteArray> keep; // the buffers must live until zip_close
        // Reserving keeps the vector from reallocating while libzip holds pointers into its
        // elements.
        keep.reserve(membri.size());
        for (const auto& [member, data] : membri) {
            keep.push_back(data);
            // The last argument 0 tells libzip not to free the buffer; keep owns it.
            zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            EXPECT_GE(zip_file_add(z, member.toUtf8().constData(), src, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(z), 0);
        return p;
    }

    // Writes data, by default one short line, creating any subfolders; the file is closed when f
    // goes out of scope.
    QString file(const QString& name, const QByteArray& data = "x\r\n") const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return p;
    }

    QTemporaryDir dir_;
    QStringList messages_;
    kv::MessageHandler previous_;
};

// A first line with "," at the positions 116 and 124 (from 1).
QByteArray RigaVirgole() {
    QByteArray r(130, 'A');
    r[115] = ',';
    r[123] = ',';
    return r + "\r\n";
}

// Names and extensions match in any letter case, a name also finds a longer one (listino finds
// listino_2024.txt), and a folder in front, with / or \, is not compared; both empty find nothing.
TEST(TrovaFileInElenco, NamesAndExtensions) {
    const QStringList elenco{QStringLiteral("dir/listino_2024.txt"), QStringLiteral("C:\\x\\LISTINO.SCH"),
                             QStringLiteral("altro.sch")};
    struct Caso { QString nome, ext; int atteso; };
    const std::vector<Caso> casi{
        {QStringLiteral("listino"), QStringLiteral(".TXT"), 0},
        {QStringLiteral("LISTINO"), QStringLiteral(".sch"), 1},
        {QString(), QStringLiteral(".SCH"), 1},
        {QStringLiteral("ALTRO"), QString(), 2},
        {QStringLiteral("DIR"), QString(), -1},      // the folder part is not compared
        {QStringLiteral("LISTINO"), QStringLiteral(".XLS"), -1},
        {QString(), QString(), -1},
    };
    for (const auto& c : casi)
        EXPECT_EQ(TrovaFileInElenco(elenco, c.nome, c.ext), c.atteso) << c.nome.toStdString() << c.ext.toStdString();
}

TEST_F(Identifica, PlainFilesByExtension) {
    // Plain files are told apart by extension alone, in any letter case; an unknown one such as
    // .csv gives 0.
    EXPECT_EQ(IdentificaListino(file("prezzi.an6")), 100);
    EXPECT_EQ(IdentificaListino(file("prezzi.Xls")), 1000);
    EXPECT_EQ(IdentificaListino(file("prezzi.txt")), 2000);
    EXPECT_EQ(IdentificaListino(file("prezzi.csv")), 0);
}

// A folder is judged by its files: MAMG0.TXT alone gives one answer, with anaga00 and SCONT00
// beside it another; ANAGA00 alone, or a missing folder, gives 0.
TEST_F(Identifica, Folders) {
    file("a/MAMG0.TXT");
    EXPECT_EQ(IdentificaListino(path("a")), 4);
    file("b/MAMG0.TXT");
    file("b/anaga00.txt");
    file("b/SCONT00.TXT");
    EXPECT_EQ(IdentificaListino(path("b")), 5);
    file("c/ANAGA00.TXT");
    EXPECT_EQ(IdentificaListino(path("c")), 0);
    EXPECT_EQ(IdentificaListino(path("missing")), 0);
}

// Archives are judged by member names and by their own name: LISTINOMP_x.zip is known with
// unrelated members, and GARVE_LISTINOMP gives the GARVE answer. None of these shows a message.
TEST_F(Identifica, ArchivesByMemberNames) {
    struct Caso { QString nome; Membri membri; int atteso; };
    const std::vector<Caso> casi{
        {QStringLiteral("a1.zip"), {{"ListinoMP.dat", "x"}, {"FornitoriMP.dat", "x"}}, 1},
        {QStringLiteral("LISTINOMP_x.zip"), {{"a.dat", "x"}, {"b.dat", "x"}}, 1},
        {QStringLiteral("GARVE_LISTINOMP.ZIP"), {{"a.dat", "x"}, {"b.dat", "x"}}, 2},
        {QStringLiteral("a2.zip"), {{"GARVE01.AGG", "x"}, {"garve01.sco", "x"}}, 2},
        {QStringLiteral("a3.zip"), {{"LISTINO.TXT", "x"}, {"LISTINO.SCH", "x"}}, 10},
        {QStringLiteral("a4.zip"), {{"LISTINO.TXT", "DATI" + QByteArray(70, 'X') + "\r\n"}}, 6},
        {QStringLiteral("a5.zip"), {{"TOMBRA.DAT", "x"}, {"SCONTI.DAT", "x"}}, 6},
        {QStringLiteral("a6.zip"), {{"mylist.csv", "x"}, {"other.dat", "x"}}, 6},
        {QStringLiteral("a7.zip"), {{"a.dat", "x"}, {"PREZZI.AN6", "x"}}, 100},
        {QStringLiteral("a8.zip"), {{"a.dat", "x"}, {"b.dat", "x"}}, 0},
    };
    for (const auto& c : casi)
        EXPECT_EQ(IdentificaListino(archive(c.nome, c.membri)), c.atteso) << c.nome.toStdString();
    EXPECT_TRUE(messages_.isEmpty());
}

// A single member of unknown name is judged by its first line: commas at 116 and 124, an empty
// line, or leading blanks each give an answer; an .AN6 member is known even in a subfolder.
TEST_F(Identifica, ArchivesOfOneMemberByFirstLine) {
    QByteArray piena(80, 'X');
    EXPECT_EQ(IdentificaListino(archive("v.zip", {{"DATI.DAT", RigaVirgole()}})), 3);
    EXPECT_EQ(IdentificaListino(archive("e.zip", {{"DATI.DAT", "\r\nsecond\r\n"}})), 11);
    QByteArray blanks = QByteArray(15, ' ') + QByteArray(47, 'X') + ' ' + "YYY\r\n";
    EXPECT_EQ(IdentificaListino(archive("b.zip", {{"DATI.DAT", blanks}})), 11);
    EXPECT_EQ(IdentificaListino(archive("s.zip", {{"sub/ARTICOLI.AN6", piena + "\r\n"}})), 100);
    EXPECT_EQ(IdentificaListino(archive("x.zip", {{"DATI.DAT", piena + "\r\n"}})), 0);
}

// An archive that cannot be opened shows a message and is then judged by its file name alone, so
// GARVE.zip still gives 2.
TEST_F(Identifica, UnreadableArchiveIsJudgedByItsPath) {
    EXPECT_EQ(IdentificaListino(file("rotto.zip", "not an archive")), 0);
    EXPECT_EQ(IdentificaListino(file("GARVE.zip", "not an archive")), 2);
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_.at(0), QStringLiteral("Impossibile aprire il file compresso."));
}

// LeggiRigaDaArchivio puts the asked line, counted from 1, into riga, extracting into a work
// folder emptied each call: A.DAT of the first archive is gone after the second.
TEST_F(Identifica, LineReaderWorkFolderIsFreshEachTime) {
    const QString a = archive("one.zip", {{"A.DAT", "a1\r\na2\r\n"}});
    const QString b = archive("two.zip", {{"B.DAT", "b1\r\n"}});
    QString riga = QStringLiteral("old");
    LeggiRigaDaArchivio(QStringLiteral("TEMP"), a, 2, {}, {}, riga);
    EXPECT_EQ(riga, QStringLiteral("a2"));
    LeggiRigaDaArchivio(QStringLiteral("TEMP"), b, 1, {}, {}, riga);
    EXPECT_EQ(riga, QStringLiteral("b1"));
    const QString work = CartellaLavoroIdentifica(QStringLiteral("TEMP"));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/A.DAT")));
    LeggiRigaDaArchivio(QStringLiteral("TEMP"), b, 2, {}, {}, riga); // fewer lines than asked
    EXPECT_TRUE(riga.isEmpty());
    riga = QStringLiteral("kept");
    // A missing archive leaves riga as it was, unlike a line past the end.
    LeggiRigaDaArchivio(QStringLiteral("TEMP"), path("missing.zip"), 1, {}, {}, riga);
    EXPECT_EQ(riga, QStringLiteral("kept"));
    LeggiRigaDaArchivio(QStringLiteral("TEMP"), file("plain.dat", "p1\r\n"), 1, {}, {}, riga);
    EXPECT_EQ(riga, QStringLiteral("p1"));
    // A work-folder name never reaches outside the temporary folder.
    riga = QStringLiteral("kept");
    LeggiRigaDaArchivio(QStringLiteral("../x"), b, 1, {}, {}, riga);
    EXPECT_EQ(riga, QStringLiteral("kept"));
    // Removes, with everything under it, the folder CartellaLavoroIdentifica gives for an empty
    // name.
    QDir(CartellaLavoroIdentifica(QString())).removeRecursively();
}

} // namespace
