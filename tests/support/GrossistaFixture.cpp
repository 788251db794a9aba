/*
 * Builds the wholesaler's side of an update test. It makes a test database for the BRENTI edition,
 * optionally adds the brand, discount and price-list tables, and starts a loopback HTTP server
 * that the data module downloads from. Each failure returns early with its reason.
 */
#include "tests/support/GrossistaFixture.h"

namespace kvtest {

::testing::AssertionResult PreparaGrossista(const QString& cartella, std::unique_ptr<TestDatabase>& t,
                                            std::unique_ptr<kv::test::HttpServer>& server, TabelleGrossista tabelle) {
    t = std::make_unique<TestDatabase>(QStringLiteral("BRENTI"));
    if (!t->valid()) return ::testing::AssertionFailure() << t->error().toStdString();
    TDMQuillon& dm = *t->dm();
    if (tabelle == TabelleGrossista::Si) {
        if (!dm.CreaTabellaAziendeGrossista(QStringLiteral("BRENTI")))
            return ::testing::AssertionFailure() << "brand table not made";
        if (!dm.CreaTabellaScontiGrossista(QStringLiteral("BRENTI")))
            return ::testing::AssertionFailure() << "discount table not made";
        dm.CreaTabellaListino(QStringLiteral("LISTINO_BRENTI"));
    }
    server = std::make_unique<kv::test::HttpServer>(cartella + QStringLiteral("/server"));
    dm.ServerGrossista = server->url(QString());
    dm.CODCLIBRENTI = QStringLiteral("C001");
    if (tabelle == TabelleGrossista::Si) dm.LISUTENTEBRENTI = QStringLiteral("L1");
    return ::testing::AssertionSuccess();
}

} // namespace kvtest
