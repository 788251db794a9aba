// The program-folder fixture with a fresh database (TestDatabase) and the SQL step of the
// database tests.
#include "tests/support/TestDatabase.h"
#include "database/UConnessione.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <memory>

namespace kvtest {

// Templates are kept per upper-cased edition in static storage, so "brenti" and "BRENTI" share one
// file that lives until the binary ends. A failed build is not stored: it returns empty, and a
// later call tries again.
QString TemplateDatabase(const QString& edition) {
    static QTemporaryDir dir;
    static QHash<QString, QString> made;
    const QString e = edition.toUpper();
    const auto it = made.constFind(e);
    if (it != made.constEnd()) return *it;
    const QString path = dir.path() + QStringLiteral("/template_") + e + QStringLiteral(".fdb");
    QString error;
    if (!kelvara::CreaDatabaseVuoto(path, e, &error, false)) {
        qWarning("TestDatabase: cannot make the template database: %s", qPrintable(error));
        return {};
    }
    made.insert(e, path);
    return path;
}

TestDatabase::TestDatabase(const QString& edition) {
    Options o;
    o.edition = edition;
    setUp(o);
}

TestDatabase::TestDatabase(const Options& options) { setUp(options); }

void TestDatabase::setUp(const Options& options) {
    edition_ = options.edition.toUpper();
    // Without a temporary folder, programDir_ stays empty and nothing is made.
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // With folderName "Prog" and temporary folder /tmp/abc the program folder is /tmp/abc/Prog;
    // mkpath creates it together with Archivio.
    programDir_ = options.folderName.isEmpty() ? dir_.path() : dir_.path() + u'/' + options.folderName;
    QDir(programDir_).mkpath(QStringLiteral("Archivio"));
    if (options.copyDatabase) {
        const QString tpl = TemplateDatabase(edition_);
        if (tpl.isEmpty() || !QFile::copy(tpl, databasePath())) {
            error_ = QStringLiteral("cannot copy the template database");
            return;
        }
        QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    if (options.writeConfig) {
        kelvara::ScriviIniConnessione(configPath(), QStringLiteral("Generale"), QString(), false);
        kelvara::ScriviIniConnessione(configPath(), QStringLiteral("Listini"), databasePath(), false);
    }
    // This error is reached only when the copy succeeded or was not asked for, since a copy
    // failure returns earlier.
    if (options.createModule && !createModule()) error_ = QStringLiteral("cannot create the data module");
}

TestDatabase::~TestDatabase() { destroyModule(); }

TDMQuillon* TestDatabase::createModule(const QString& edition, const QString& isDll) {
    destroyModule();
    // The globals are set before construction because the module is built as the program builds
    // it. Is_DLL_Avvio is cleared again afterwards.
    ProgettoAvvio = edition.isEmpty() ? edition_ : edition.toUpper();
    Is_DLL_Avvio = isDll;
    messages_.clear();
    // Each message is recorded and answered Yes to yes/no questions and OK otherwise, so creating
    // the module never waits for a user.
    auto previous = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
        messages_ << r.text;
        return r.buttons == kv::mbYesNo ? int(kv::mrYes) : int(kv::mrOk);
    });
    bool stopped = false;
    // A request to end the process only sets a flag; the module is then discarded instead of the
    // test ending.
    auto previousStop = kelvara::setTerminaProcesso([&stopped] { stopped = true; });
    try {
        dm_ = std::make_unique<TDMQuillon>(nullptr, programDir_);
    } catch (const std::exception& e) {
        messages_ << QString::fromStdString(e.what());
        dm_.reset();
    }
    // Both previous hooks are put back whether or not construction threw, because the exception is
    // caught above.
    kelvara::setTerminaProcesso(std::move(previousStop));
    kv::setMessageDlgHook(std::move(previous));
    Is_DLL_Avvio.clear();
    if (stopped) dm_.reset();
    // DMQuillon is set only for a module that was kept; after a failure it stays as destroyModule
    // left it.
    if (dm_) DMQuillon = dm_.get();
    return dm_.get();
}

void TestDatabase::destroyModule() {
    // The global is cleared only when it points at this fixture's module, so a module set by
    // someone else is left alone.
    if (DMQuillon == dm_.get()) DMQuillon = nullptr;
    dm_.reset();
}

std::unique_ptr<kv::SqlDatabase> TestDatabase::openConnection() const {
    auto db = std::make_unique<kv::SqlDatabase>();
    // An attachment that cannot open the file gives nullptr rather than a closed connection.
    if (!db->openFile(databasePath())) return nullptr;
    return db;
}

void EseguiConValori(kv::SqlDatabase& db, const QString& sql, const std::vector<std::pair<QString, QVariant>>& valori) {
    kv::SqlQuery q(db, sql);
    for (const auto& [n, x] : valori) q.bindValue(n, x);
    // A failed ASSERT returns only from this function; a caller that must stop wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(q.exec()) << q.lastError().toStdString() << " in " << sql.toStdString();
}

} // namespace kvtest
