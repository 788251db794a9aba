// The version-information reader on real files: the test hosts (one with a block of its own,
// one without), this test program (the build's own block), files that are not executables.
#include "about/info.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

// Lets gtest print a QString as quoted text in a failed comparison.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString cartellaBuild() { return qEnvironmentVariable("KELVARA_BUILD_DIR"); }
QString ospite() { return cartellaBuild() + QStringLiteral("/about/about_host_test"); }
QString ospiteSenzaVersione() { return cartellaBuild() + QStringLiteral("/about/about_host_nover"); }

// The ten entries in a fixed order, so a failed list comparison points at the differing entry by
// position.
QStringList valori(const TEPInfoExe& i) {
    return {i.CompanyName(),      i.FileDescription(), i.FileVersion(), i.InternalName(),
            i.LegalCopyright(),   i.LegalTradeMarks(), i.OriginalFilename(), i.ProductName(),
            i.ProductVersion(),   i.Comments()};
}

// A new reader asks for "040C", has no file name and holds only empty values.
TEST(TEPInfoExe, NuovoHaLinguaFranceseEValoriVuoti) {
    TEPInfoExe info;
    EXPECT_EQ(info.LangId(), QStringLiteral("040C"));
    EXPECT_TRUE(info.ExeName().isEmpty());
    for (const QString& v : valori(info)) EXPECT_TRUE(v.isEmpty());
}

TEST(TEPInfoExe, LeggeLeVociDellaLinguaRichiesta) {
    ASSERT_TRUE(QFile::exists(ospite()));
    TEPInfoExe info;
    info.SetExeName(ospite());
    info.SetLangId(QStringLiteral("0410"));
    ASSERT_TRUE(info.Execute());
    EXPECT_EQ(valori(info),
              (QStringList{QStringLiteral("Orvik"), QStringLiteral("OspiteProva - gestione listini"),
                           QStringLiteral("1.2.3.4"), QStringLiteral("OspiteProva"),
                           QStringLiteral("Copyright (C) Ospite di prova 2024"), QStringLiteral("Orvik"),
                           QStringLiteral("OspiteProva"), QStringLiteral("OspiteProva"), QStringLiteral("1.2.3.4"),
                           QString()}));

    // The block holds Italian entries only: another language finds none of them.
    for (const char* lingua : {"040C", "0409"}) {
        // For another language Execute still succeeds, because the block is there, but none of its
        // entries are found.
        TEPInfoExe altra;
        altra.SetExeName(ospite());
        altra.SetLangId(QString::fromLatin1(lingua));
        EXPECT_TRUE(altra.Execute());
        for (const QString& v : valori(altra)) EXPECT_TRUE(v.isEmpty()) << lingua << ": " << v.toStdString();
    }
}

TEST(TEPInfoExe, FileSenzaBloccoLasciaIValoriComeErano) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString testo = dir.filePath(QStringLiteral("testo.exe"));
    const QString tronco = dir.filePath(QStringLiteral("tronco"));
    {
        QFile f(testo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MZ non un eseguibile\r\n");
        QFile sorgente(ospite());
        ASSERT_TRUE(sorgente.open(QIODevice::ReadOnly));
        QFile g(tronco);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(sorgente.read(300));  // an ELF header whose sections lie past the end
    }
    // A first successful read fills every entry. Each later failing read (a file with no block, a
    // text, a truncated ELF, a missing file, an empty path) must return false and leave those
    // values unchanged.
    TEPInfoExe info;
    info.SetLangId(QStringLiteral("0410"));
    info.SetExeName(ospite());
    ASSERT_TRUE(info.Execute());
    const QStringList letti = valori(info);
    for (const QString& file : {ospiteSenzaVersione(), testo, tronco, dir.filePath(QStringLiteral("manca")), QString()}) {
        info.SetExeName(file);
        EXPECT_FALSE(info.Execute()) << file.toStdString();
        EXPECT_EQ(valori(info), letti) << file.toStdString();
    }

    // A reader that never read successfully stays empty after a failing read.
    TEPInfoExe nuovo;
    nuovo.SetLangId(QStringLiteral("0410"));
    nuovo.SetExeName(ospiteSenzaVersione());
    EXPECT_FALSE(nuovo.Execute());
    for (const QString& v : valori(nuovo)) EXPECT_TRUE(v.isEmpty());
}

TEST(TEPInfoExe, SecondaLetturaSostituisceIValori) {
    TEPInfoExe info;
    info.SetLangId(QStringLiteral("0410"));
    info.SetExeName(ospite());
    ASSERT_TRUE(info.Execute());
    // This test program carries the build's own block.
    info.SetExeName(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(info.Execute());
    EXPECT_EQ(info.ProductName(), QStringLiteral("Kelvara"));
    EXPECT_EQ(info.LegalCopyright(), QStringLiteral("Copyright (C) Orvik. Tutti i diritti riservati."));
    EXPECT_NE(info.FileVersion(), QStringLiteral("1.2.3.4"));
}

} // namespace
