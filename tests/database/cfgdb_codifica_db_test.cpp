// The encodings of CFGDB.txt: files written by the Windows program (Windows-1252), saved as
// UTF-8 by an editor (with or without a byte-order mark), and a program folder whose path has
// characters outside Windows-1252.
#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "platform/data/SqlDatabase.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PrintQt.h"
#include "tests/support/TestDatabase.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvtest::TestDatabase;

using kvtest::LeggiFile;
using kvtest::ScriviFile;

TEST(CfgdbCodifica, FilesInWindows1252AndUtf8GiveTheSameParameters) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CFGDB.txt"));
    // "Città" and "Müller" in each encoding; the section of the parameters comes first, so that a
    // byte-order mark sits right before its header.
    const QByteArray win1252 = "[Listini]\r\nDatabase=C:\\Citt\xE0\\Quillon.FDB\r\nUser_name=M\xFCller\r\n"
                               "[Generale]\r\nPassword=pass\r\n";
    const QByteArray utf8 = "[Listini]\r\nDatabase=C:\\Citt\xC3\xA0\\Quillon.FDB\r\nUser_name=M\xC3\xBCller\r\n"
                            "[Generale]\r\nPassword=pass\r\n";
    const QByteArray utf8Lf = QByteArray(utf8).replace("\r\n", "\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1252 (the Windows program)", win1252},
        {"UTF-8", utf8},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8 with LF only", utf8Lf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ScriviFile(file, c.bytes));
        kv::SqlParams p;
        ASSERT_TRUE(kelvara::ParametriDaIni(file, QStringLiteral("Listini"), p));
        EXPECT_EQ(kv::sqlParam(p, QStringLiteral("Database")), QStringLiteral("C:\\Città\\Quillon.FDB"));
        EXPECT_EQ(kv::sqlParam(p, QStringLiteral("User_Name")), QStringLiteral("Müller"));
        EXPECT_EQ(kv::sqlParam(p, QStringLiteral("Password")), QStringLiteral("pass"));
    }
    // Windows-1252 bytes that happen to form no valid UTF-8 stay Windows-1252 ("é€" = E9 80).
    ASSERT_TRUE(ScriviFile(file, "[Listini]\r\nDatabase=\xE9\x80\r\n"));
    kv::SqlParams p;
    ASSERT_TRUE(kelvara::ParametriDaIni(file, QStringLiteral("Listini"), p));
    EXPECT_EQ(kv::sqlParam(p, QStringLiteral("Database")), QStringLiteral("é€"));
}

TEST(CfgdbCodifica, WrittenInWindows1252WhenEverythingFitsElseInUtf8WithAMark) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CFGDB.txt"));
    kelvara::ScriviIniConnessione(file, QStringLiteral("Listini"), QStringLiteral("/dati/Città/Quillon.FDB"), false);
    const QByteArray fits = LeggiFile(file);
    EXPECT_FALSE(fits.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(fits.contains("Database=/dati/Citt\xE0/Quillon.FDB\r\n")) << fits.toStdString();

    QFile::remove(file);
    kelvara::ScriviIniConnessione(file, QStringLiteral("Listini"), QStringLiteral("/home/łukasz/Città/Quillon.FDB"), false);
    const QByteArray wide = LeggiFile(file);
    EXPECT_TRUE(wide.startsWith("\xEF\xBB\xBF[Listini]\r\n")) << wide.toStdString();
    EXPECT_TRUE(wide.contains("Database=/home/\xC5\x82ukasz/Citt\xC3\xA0/Quillon.FDB\r\n")) << wide.toStdString();
    kv::SqlParams p;
    ASSERT_TRUE(kelvara::ParametriDaIni(file, QStringLiteral("Listini"), p));
    EXPECT_EQ(kv::sqlParam(p, QStringLiteral("Database")), QStringLiteral("/home/łukasz/Città/Quillon.FDB"));
}

TEST(CfgdbCodifica, AProgramFolderOutsideWindows1252Starts) {
    TestDatabase::Options o;
    o.edition = QStringLiteral("ZELVO");
    o.createModule = false;
    o.writeConfig = false; // the data module writes its defaults
    o.folderName = QStringLiteral("łukasz");
    TestDatabase t(o);
    ASSERT_TRUE(t.valid()) << t.error().toStdString();
    TDMQuillon* dm = t.createModule();
    ASSERT_NE(dm, nullptr) << t.messages().join(u'|').toStdString();
    EXPECT_TRUE(t.messages().isEmpty()) << t.messages().join(u'|').toStdString();
    EXPECT_EQ(kv::sqlParam(dm->Connessione->params(), QStringLiteral("Database")), t.databasePath());
    EXPECT_TRUE(LeggiFile(t.configPath()).startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(QFile::exists(t.configPath() + QStringLiteral(".bak")));
    // A second start reads what the first one wrote.
    ASSERT_NE(t.createModule(), nullptr) << t.messages().join(u'|').toStdString();
    EXPECT_TRUE(t.messages().isEmpty());
}
