// The navigator frame's one-file exports as the main window gives them: the file is written, and
// an export that fails shows its error and answers false instead of leaving the handler.
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "mainwindow/UEsportaNavigatore.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/data/MemTable.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The Metel list ABB, marked, as the frame's only line.
void marcaAbb(TFrameElencoListini& frame) {
    // The table is opened only when it is closed, so a table the frame has already opened is not
    // opened again before the append.
    if (!frame.TLis->isOpen()) frame.TLis->open();
    frame.TLis->append();
    frame.TLis->setValue("GRUPPO", "LISTINI_METEL");
    frame.TLis->setValue("SIGLA", "ABB");
    frame.TLis->setValue("SELEZIONATO", "S");
    frame.TLis->post();
}

TEST(EsportaNavigatoreFinestra, FrameExportsWriteOrShowTheError) {
    kvtest::TestDatabase fixture;
    ASSERT_TRUE(fixture.valid()) << fixture.error().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<kv::MessageRequest> messaggi;
    // Every message is collected here instead of showing a dialog, and each one is answered with
    // mrOk. The hook that was in place is kept in precedente and put back at the end of the test.
    auto precedente = kv::setMessageDlgHook([&](const kv::MessageRequest& m) {
        messaggi.push_back(m);
        return int(kv::mrOk);
    });

    TFrameElencoListini frame;
    // The export callbacks have to be connected before they are called. The assertion below stops
    // the test if either one is still empty.
    CollegaEsportazioniElenco(frame, &frame);
    ASSERT_TRUE(frame.EsportaListinoGrossista && frame.EsportaFormatoMetel);
    // A separate in-memory table, with one marked ABB row and string fields 50 wide, is passed
    // straight to the callbacks rather than the frame's TLis.
    kv::MemTable lis;
    for (const char* n : {"GRUPPO", "SIGLA", "DENOMINAZIONE", "SELEZIONATO"}) lis.addField(kv::FieldDef::str(n, 50));
    lis.open();
    lis.append();
    lis.setValue("GRUPPO", "LISTINI_METEL");
    lis.setValue("SIGLA", "ABB");
    lis.setValue("SELEZIONATO", "S");
    lis.post();

    // Both callbacks take (table, file name) and return bool. One loop therefore runs the same
    // success and failure checks on each, through a pointer to the member.
    for (auto* esporta : {&frame.EsportaListinoGrossista, &frame.EsportaFormatoMetel}) {
        messaggi.clear();
        const QString nf = dir.filePath("ART.txt");
        // Removing the file first means the existence check proves that this call wrote it, not
        // the pass before.
        QFile::remove(nf);
        EXPECT_TRUE((*esporta)(lis, nf));
        EXPECT_TRUE(QFile::exists(nf));
        EXPECT_TRUE(messaggi.empty());
        // A folder that does not exist: the error is shown once, as an error.
        EXPECT_FALSE((*esporta)(lis, dir.filePath("manca/ART.txt")));
        // Exactly one message comes back for the failed export. It is of type Error, and its text
        // names the path that could not be written.
        ASSERT_EQ(messaggi.size(), 1u);
        EXPECT_EQ(messaggi[0].type, kv::MsgType::Error);
        EXPECT_TRUE(messaggi[0].text.contains("manca/ART.txt")) << messaggi[0].text.toStdString();
    }
    // The family files through the main window's entry point.
    messaggi.clear();
    // The family-file entry point gets a missing folder. It answers false and shows a single
    // message rather than throwing out of the handler.
    EXPECT_FALSE(EstraiFSTFSC(&frame, dir.filePath("manca/ABB_FSC.txt"), "LISTINO_NESSUNO", "ABB", "FSC"));
    EXPECT_EQ(messaggi.size(), 1u);
    kv::setMessageDlgHook(precedente);
}

TEST(EsportaNavigatoreFinestra, ExtendedExportWritesTheFamilyFilesBesideThePriceFile) {
    kvtest::TestDatabase fixture;
    ASSERT_TRUE(fixture.valid()) << fixture.error().toStdString();
    // The one ABB article carries scope family F1 "CAVI" and statistical family S1 "STAT". These
    // are what the two family files must hold.
    ASSERT_TRUE(EseguiSQL("INSERT INTO MET_A (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, PRZPUBBLICO, COD_FAMSCO, FAMSCO, "
                          "COD_FAMSTAT, FAMSTAT) VALUES ('ABBX1', 'ABB', 'X1', 'ARTICOLO', 1, 'F1', 'CAVI', 'S1', 'STAT')",
                          fixture.db()))
        << fixture.db().lastError().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFrameElencoListini frame;
    // The folder question is replaced so that it returns the temporary folder without any dialog.
    frame.ChiediCartella = [&](const QString&) { return dir.path(); };
    marcaAbb(frame);
    // The test expects tag 3 to write the price file ABB_LSP.txt, plus ABB_FSC.txt and ABB_FST.txt
    // in the same folder.
    frame.SiglaXLS1Click(3);
    EXPECT_TRUE(QFile::exists(dir.filePath("ABB_LSP.txt")));
    // Each family line is "ABB  F1" padded to 33 characters, then the description padded to 70,
    // then CRLF. That makes 105 bytes, read back as Latin-1.
    const std::pair<const char*, QString> attesi[] = {
        {"ABB_FSC.txt", QString("ABB  F1").leftJustified(33) + QString("CAVI").leftJustified(70) + "\r\n"},
        {"ABB_FST.txt", QString("ABB  S1").leftJustified(33) + QString("STAT").leftJustified(70) + "\r\n"}};
    for (const auto& [nome, riga] : attesi) {
        QFile f(dir.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << nome;
        EXPECT_EQ(QString::fromLatin1(f.readAll()), riga) << nome;
    }
}

TEST(EsportaNavigatoreFinestra, TheDatabasesFolderIsRefusedForEveryExportOfTheMarkedLists) {
    kvtest::TestDatabase fixture;
    ASSERT_TRUE(fixture.valid()) << fixture.error().toStdString();
    ASSERT_TRUE(EseguiSQL("INSERT INTO MET_A (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, COD_FAMSCO, FAMSCO) VALUES "
                          "('ABBX1', 'ABB', 'X1', 'ARTICOLO', 'F1', 'CAVI')",
                          fixture.db()));
    std::vector<kv::MessageRequest> messaggi;
    auto precedente = kv::setMessageDlgHook([&](const kv::MessageRequest& m) {
        messaggi.push_back(m);
        return int(kv::mrOk);
    });
    // The folder of the database files is the destination here. Every export started from the
    // menus must refuse it.
    const QString archivio = fixture.programDir() + "/Archivio";
    TFrameElencoListini frame;
    CollegaEsportazioniElenco(frame, &frame);
    frame.ChiediCartella = [&](const QString&) { return archivio; };
    marcaAbb(frame);
    // Tags 1 to 3 of the XLS menu and tags 0 and 1 of the ASCII menu each give exactly one message
    // starting "Destinazione non ammessa:".
    for (int tag : {1, 2, 3}) {
        messaggi.clear();
        frame.SiglaXLS1Click(tag);
        ASSERT_EQ(messaggi.size(), 1u) << tag;
        EXPECT_TRUE(messaggi[0].text.startsWith("Destinazione non ammessa:")) << messaggi[0].text.toStdString();
    }
    for (int tag : {0, 1}) {
        messaggi.clear();
        frame.FormatoASCIItxt1Click(tag);
        ASSERT_EQ(messaggi.size(), 1u) << tag;
        EXPECT_TRUE(messaggi[0].text.startsWith("Destinazione non ammessa:")) << messaggi[0].text.toStdString();
    }
    // Afterwards the folder lists only the database file. None of the five refused exports left a
    // file there.
    EXPECT_EQ(QDir(archivio).entryList(QDir::Files), QStringList{"Quillon.FDB"});
    kv::setMessageDlgHook(precedente);
}

} // namespace
