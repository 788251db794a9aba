#pragma once
// A program folder with a fresh embedded price-list database, for database tests.
//
//     kvtest::TestDatabase t;                 // edition "BRENTI", data module created
//     kvtest::TestDatabase z("ZELVO");        // the maker's generic edition
//     t.dm()->Connessione / t.db()            // the data module and its connection
//     t.programDir(), t.databasePath(), t.configPath()
//
// The folder is a temporary directory holding "CFGDB.txt" (the default sections) and
// "Archivio/Quillon.FDB". The database is copied from a template made once per test binary and
// edition from database/schema (with the edition's Metel partitions), so each fixture costs a
// file copy. Make one per suite (SetUpTestSuite) or per test when a test changes the schema.
//
// While the module is created a message hook records every message (messages()) instead of
// showing it; the global DMQuillon points at the module until the fixture is destroyed.
//
// EseguiConValori runs one statement with named values as a test step. SuiteDatabase<Suite> is a test suite over one such fixture of the "ZELVO" edition, made for
// the whole suite.
#include "database/UDMQuillon.h"
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace kvtest {

// Path of the template database of an edition (made at the first call).
QString TemplateDatabase(const QString& edition);

class TestDatabase {
public:
    struct Options {
        QString edition = QStringLiteral("BRENTI");
        bool createModule = true;  // false: only the folder, CFGDB.txt and the database
        bool writeConfig = true;   // false: no CFGDB.txt (the module writes its defaults)
        bool copyDatabase = true;  // false: no database file
        // Name of the program folder inside the temporary folder; empty: the temporary folder
        // itself is the program folder.
        QString folderName;
    };
    explicit TestDatabase(const QString& edition = QStringLiteral("BRENTI"));
    explicit TestDatabase(const Options& options);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool valid() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    QString programDir() const { return programDir_; }
    QString databasePath() const { return programDir_ + QStringLiteral("/Archivio/Quillon.FDB"); }
    QString configPath() const { return programDir_ + QStringLiteral("/CFGDB.txt"); }
    const QString& edition() const { return edition_; }

    // Creates (or re-creates) the data module on the folder with an edition (default the
    // fixture's), as the program does: ProgettoAvvio set, Is_DLL_Avvio as given.
    TDMQuillon* createModule(const QString& edition = QString(), const QString& isDll = QString());
    void destroyModule();
    TDMQuillon* dm() const { return dm_.get(); }
    // The module's connection (the module must exist).
    kv::SqlDatabase& db() const { return *dm_->Connessione; }
    // Another attachment to the database (its own transaction).
    std::unique_ptr<kv::SqlDatabase> openConnection() const;

    // Messages shown while the module was created.
    const QStringList& messages() const { return messages_; }

private:
    void setUp(const Options& options);

    QTemporaryDir dir_;
    QString programDir_;
    QString edition_;
    QString error_;
    std::unique_ptr<TDMQuillon> dm_;
    QStringList messages_;
};

// Runs a statement with its named values on `db`; a test failure naming the statement when it
// fails.
void EseguiConValori(kv::SqlDatabase& db, const QString& sql,
                     const std::vector<std::pair<QString, QVariant>>& valori = {});

// The base of a suite that shares one database of the "ZELVO" edition (t_): made before the
// suite's first test, destroyed after its last; each test begins by asserting it was made (a
// suite's own SetUp calls this one under ASSERT_NO_FATAL_FAILURE first). `Suite` is the
// deriving class, so that each suite has a database of its own.
template <typename Suite>
class SuiteDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { t_ = new TestDatabase("ZELVO"); }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(t_->valid()) << t_->error().toStdString(); }
    static kv::SqlDatabase& db() { return t_->db(); }

    static inline TestDatabase* t_ = nullptr;
};

} // namespace kvtest
