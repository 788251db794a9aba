// The catalogue look-ups made at every start (does a table exist and with how many columns, the
// domain of a column): they answer as before and read the system tables through their indexes
// instead of walking them (names are compared as the engine stores them, in upper case).
#include "database/UTabelleConfigurazione.h"
#include "database/UTabelleListino.h"
#include "tests/support/LettureTabelle.h"
#include "tests/support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(Catalogo, LookUpsAnswerAsBeforeThroughTheSystemIndexes) {
    kvtest::TestDatabase t(QStringLiteral("BRENTI"));
    ASSERT_TRUE(t.valid()) << t.error().toStdString();
    kv::SqlDatabase& db = t.db();
    struct Caso {
        const char* nome;
        std::function<QString()> chiamata;
        QString atteso;
    } casi[] = {
        {"a partition with its 52 columns", [&] { return QString::number(kelvara::EsisteTabella(db, "MET_A", 52)); }, "1"},
        {"a name in lower case", [&] { return QString::number(kelvara::EsisteTabella(db, "met_a", 52)); }, "1"},
        {"a wrong column count", [&] { return QString::number(kelvara::EsisteTabella(db, "MET_A", 44)); }, "0"},
        {"a missing table", [&] { return QString::number(kelvara::EsisteTabella(db, "LISTINO_NESSUNO_0")); }, "0"},
        {"a view is no table", [&] { return QString::number(kelvara::EsisteTabella(db, "ELENCOSCONTIBRENTI")); }, "0"},
        {"columns of a table", [&] { return QString::number(kelvara::NumeroCampiTabella(db, "CONFIG_T")); }, "12"},
        {"the domain of a column", [&] { return kelvara::DominioCampo(db, "ELENCOLIS", "FILETIPO"); }, "STRINGA500"},
        {"the domain, names in lower case", [&] { return kelvara::DominioCampo(db, "elencolis", "filetipo"); }, "STRINGA500"},
        {"the domain of a missing column", [&] { return kelvara::DominioCampo(db, "ELENCOLIS", "NESSUNA"); }, ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        c.chiamata(); // statements prepared, metadata loaded
        const auto prima = kvtest::LettureTabelle(db);
        EXPECT_EQ(c.chiamata(), c.atteso);
        const auto dopo = kvtest::LettureTabelle(db);
        for (const char* sistema : {"RDB$RELATION_FIELDS", "RDB$RELATIONS"}) {
            const kvtest::Letture l = kvtest::LettureTra(prima, dopo, sistema);
            EXPECT_EQ(l.sequenziali, 0) << sistema;
            // The rows of one table, not the whole catalogue.
            EXPECT_LT(l.indicizzate, 120) << sistema;
        }
    }
}

} // namespace
