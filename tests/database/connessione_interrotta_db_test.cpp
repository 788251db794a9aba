// A connection that the server has ended: every statement on it reports the error, and the
// program tells the user once, instead of showing an empty result as if nothing was found.
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Ricerca.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/PrintQt.h"
#include "tests/support/TestDatabase.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

using kvtest::TestDatabase;

namespace {

// Ends an attachment from another one, as a server that shuts a connection does.
bool chiudiDaFuori(const TestDatabase& t, kv::SqlDatabase& vittima, QString* why) {
    kv::SqlQuery id(vittima, QStringLiteral("select current_connection from rdb$database"));
    if (!id.open()) return *why = id.lastError(), false;
    const qint64 numero = id.value(0).toLongLong();
    id.close();
    std::unique_ptr<kv::SqlDatabase> altra = t.openConnection();
    if (!altra) return *why = QStringLiteral("no second attachment"), false;
    kv::SqlQuery d(*altra, QStringLiteral("delete from mon$attachments where mon$attachment_id = :A"));
    d.bindValue(QStringLiteral("A"), numero);
    if (!d.exec()) return *why = d.lastError(), false;
    return true;
}

} // namespace

TEST(ConnessioneInterrotta, ASearchOnAnEndedConnectionReportsTheErrorOnce) {
    QStringList shown;
    auto previous = kv::setMessageDlgHook([&shown](const kv::MessageRequest& r) { return shown << r.text, int(kv::mrOk); });
    {
        TestDatabase t(QStringLiteral("ZELVO"));
        ASSERT_TRUE(t.valid());
        kvtest::OpzioniArticoli quali;
        quali.quanti = 50;
        ASSERT_TRUE(kvtest::ScriviArticoli(t.db(), kvtest::GeneraArticoli(QStringLiteral("LISTINI_METEL"), quali)));
        kv::SqlQuery q(t.db());
        ASSERT_GT(kelvara::PreparaQuery(q, QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"), QString(), true, false), 0);
        q.close();
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown.isEmpty());

        QString why;
        ASSERT_TRUE(chiudiDaFuori(t, t.db(), &why)) << why.toStdString();
        // The search fails (it does not find nothing), and so does any other statement.
        EXPECT_EQ(kelvara::PreparaQuery(q, QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"), QString(), true, false), -1);
        EXPECT_FALSE(q.lastError().isEmpty());
        kv::SqlQuery other(t.db(), QStringLiteral("select count(*) from ELENCOLIS"));
        EXPECT_FALSE(other.open());
        EXPECT_FALSE(t.db().exec(QStringLiteral("update TRACCIATO set VERSIONE_PRG = VERSIONE_PRG")));
        // One message for the lot, once control is back in the event loop.
        EXPECT_TRUE(shown.isEmpty());
        QCoreApplication::processEvents();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("La connessione al database si è interrotta."))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("shutdown"))) << shown[0].toStdString();
        t.destroyModule();
    }
    QCoreApplication::processEvents();
    kv::setMessageDlgHook(std::move(previous));
}
