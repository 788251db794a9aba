// The low-speed limit of the downloads as the settings give it: [Download] VelocitaMinima and
// SecondiVelocitaMinima of CFGDB.txt (the environment first), taken by every download once the
// data module has read its settings.
#include "database/UDownload.h"
#include "database/UInternet.h"
#include "platform/text/IniFile.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Rallentamento.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void scriviDownload(const QString& cfg, const QString& velocita, const QString& secondi) {
    kv::IniFile ini(cfg);
    if (!velocita.isNull()) ini.write("Download", "VelocitaMinima", velocita);
    if (!secondi.isNull()) ini.write("Download", "SecondiVelocitaMinima", secondi);
    ASSERT_TRUE(ini.save());
}

class VelocitaMinima : public ::testing::Test {
protected:
    void TearDown() override {
        qunsetenv("KELVARA_VELOCITA_MINIMA");
        qunsetenv("KELVARA_SECONDI_VELOCITA_MINIMA");
        kv::setLowSpeedDefaults({});
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(VelocitaMinima, TheSettingsFileGivesTheLimitAndAnythingElseLeavesTheDefault) {
    struct Caso {
        const char* velocita;
        const char* secondi;
        qint64 byte;
        int sec;
    } casi[] = {
        {nullptr, nullptr, 100, 30},  // no [Download] section: the defaults
        {"20", "60", 20, 60},
        {" 5000 ", "5", 5000, 5},     // blanks around a number
        {"0", "30", 0, 30},           // 0: no limit
        {"100", "0", 100, 0},         // 0: no limit
        {"abc", "-3", 100, 30},       // not a whole number, negative: the default
        {"1,5", "", 100, 30},
        {"99999999999999999999", "30", 100, 30}, // beyond any number
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.velocita ? c.velocita : "(none)");
        const QString cfg = dir_.filePath("CFGDB.txt");
        QFile::remove(cfg);
        scriviDownload(cfg, c.velocita ? QString(c.velocita) : QString(), c.secondi ? QString(c.secondi) : QString());
        const kv::LowSpeedLimit l = LeggiVelocitaMinima(cfg);
        EXPECT_EQ(l.bytesPerSecond, c.byte);
        EXPECT_EQ(l.seconds, c.sec);
    }
    // The environment comes first; an empty variable leaves the file's value.
    const QString cfg = dir_.filePath("CFGDB.txt");
    scriviDownload(cfg, "20", "60");
    qputenv("KELVARA_VELOCITA_MINIMA", "7");
    qputenv("KELVARA_SECONDI_VELOCITA_MINIMA", "");
    EXPECT_EQ(LeggiVelocitaMinima(cfg).bytesPerSecond, 7);
    EXPECT_EQ(LeggiVelocitaMinima(cfg).seconds, 60);
    // A missing file: the defaults.
    qunsetenv("KELVARA_VELOCITA_MINIMA");
    EXPECT_EQ(LeggiVelocitaMinima(dir_.filePath("missing.txt")).bytesPerSecond, 100);
}

// The data module reads the limit with its settings, and a download of the program keeps to it.
TEST_F(VelocitaMinima, TheDataModuleSetsTheLimitOfEveryDownload) {
    kvtest::TestDatabase::Options o;
    o.createModule = false;
    kvtest::TestDatabase t(o);
    ASSERT_TRUE(t.valid()) << t.error().toStdString();
    scriviDownload(t.configPath(), "1000", "2");
    ASSERT_NE(t.createModule(), nullptr);
    EXPECT_EQ(kv::lowSpeedDefaults().bytesPerSecond, 1000);
    EXPECT_EQ(kv::lowSpeedDefaults().seconds, 2);

    QTemporaryDir served;
    kv::test::HttpServer server(served.path());
    server.setBody("/VOVAZABB.txt", QByteArray(70000, 'x'));
    kvtest::Gocciola(server, "/VOVAZABB.txt", 4, 100);
    TDownload d;
    const QString dest = dir_.filePath("VOVAZABB.txt");
    EXPECT_FALSE(d.DoDownload(server.url("/VOVAZABB.txt"), dest));
    EXPECT_FALSE(d.lastInterrupted());
    EXPECT_FALSE(d.lastUnreachable());
    EXPECT_TRUE(d.lastError().startsWith(QString("Il server 127.0.0.1:%1 trasmette troppo lentamente").arg(server.port())))
        << d.lastError().toStdString();
    EXPECT_FALSE(QFile::exists(dest));
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
