// The wholesaler update's downloads over loopback: brand list and dates, the four discount
// files (the customer's may be missing), one brand price file.
#include "database/UInternet.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/GrossistaFixture.h"
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class BrentiDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::No));
        sito_ = dir_.path() + "/server/lis/BRENTI/";
        base_ = dir_.path() + "/BRENTILIS";
        QDir().mkpath(base_);
        imp_ = std::make_unique<kelvara::TImportaBrenti>(*t_->dm(), t_->db(), base_);
        vecchie_ = OpzioniInternet();
        OpzioniInternet().stallTimeoutMs = 3000;
        imp_->download().options().stallTimeoutMs = 3000;
    }
    void TearDown() override { OpzioniInternet() = vecchie_; }
    void pubblica(const QString& nome, const QStringList& righe) {
        ASSERT_TRUE(kvtest::ScriviFileBrenti(sito_ + nome, righe));
    }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString sito_, base_;
    std::unique_ptr<kelvara::TImportaBrenti> imp_;
    kv::HttpOptions vecchie_;
};

} // namespace

TEST_F(BrentiDownload, BrandListAndDates) {
    pubblica("MARCA.txt", {kvtest::RigaMarca("AB", "ABB", "ABB", "PRO001")});
    QString nf1, nf2;
    imp_->GetFilesAziendeBrenti(nf1, nf2);
    EXPECT_EQ(nf1, "ERR"); // the list dates are missing: both fail
    EXPECT_EQ(nf2, "ERR");
    pubblica("LISTINO.TXT", {kvtest::RigaDataListino("PRO001", "2026", "01", "02")});
    imp_->GetFilesAziendeBrenti(nf1, nf2);
    EXPECT_EQ(nf1, base_ + "/marca.txt");
    EXPECT_EQ(nf2, base_ + "/LISTINO.txt");
    EXPECT_TRUE(QFileInfo::exists(nf2));
}

TEST_F(BrentiDownload, DiscountFilesSkipWhatTheServerDoesNotHold) {
    pubblica("JO00000.txt", {kvtest::RigaSconto("PRO001", "A1", "L1", "", "A", {"10"})});
    pubblica("JPN000000.txt", {kvtest::RigaPrezzoNetto("000000001", "", "L1", "1,00", "1")});
    pubblica("JOC001.txt", {kvtest::RigaSconto("PRO001", "A1", "L1", "C001", "A", {"20"})});
    // No "JPNC001.txt": that location is skipped.
    QString n1, n2, n3, n4;
    EXPECT_TRUE(imp_->GetFilesScontiPrezziNettiBrenti(n1, n2, n3, n4));
    EXPECT_EQ(n1, base_ + "/~J~TEMP.txt");
    EXPECT_EQ(n2, base_ + "/~J~C001.txt");
    EXPECT_EQ(n3, base_ + "/~PN~TEMP.txt");
    EXPECT_EQ(n4, base_ + "/~PN~C001.txt");
    EXPECT_TRUE(QFileInfo::exists(n1) && QFileInfo::exists(n2) && QFileInfo::exists(n3));
    EXPECT_FALSE(QFileInfo::exists(n4));
    EXPECT_GT(imp_->_dim_totale, 0);
    EXPECT_EQ(server_->lastHeaders("/lis/BRENTI/JO00000.txt").contains("MSIE 6.0"), true);

    // A transfer that breaks makes the whole answer false; the other files still come.
    server_->setDropAfter("/lis/BRENTI/JOC001.txt", 10);
    EXPECT_FALSE(imp_->GetFilesScontiPrezziNettiBrenti(n1, n2, n3, n4));
    EXPECT_TRUE(QFileInfo::exists(n1) && QFileInfo::exists(n3));
    EXPECT_FALSE(QFileInfo::exists(n2));
}

TEST_F(BrentiDownload, BrandPriceFile) {
    QString nf;
    imp_->GetFileMarcaBrenti("AB", nf, 0, 7);
    EXPECT_EQ(nf, "ERR");
    pubblica("VOVAZAB.txt", kvtest::ArticoliBrentiGenerati("AB", "PRO001", "A1", 3));
    imp_->GetFileMarcaBrenti("AB", nf, 0, 7);
    EXPECT_EQ(nf, base_ + "/VOVAZAB.txt");
    // A code that is not a code reaches no address and no file name.
    imp_->GetFileMarcaBrenti("../AB", nf, 0, 7);
    EXPECT_EQ(nf, "ERR");
}
