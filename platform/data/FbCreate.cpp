/*
 * Makes a new Firebird database from a folder of SQL scripts. makeDatabase checks that the folder
 * holds .sql files, has createDatabase issue CREATE DATABASE through execute_immediate, turns
 * forced writes off, runs each file in name order through runScript on an SqlDatabase, and finally
 * sets forced writes to the requested value. splitSqlScript cuts each script into statements,
 * honouring quotes, comments and SET TERM. Engine calls that name the file are made inside an
 * fb::EngineCall, and a script that fails removes the new file.
 */
#include "platform/data/FbCreate.h"
#include "platform/data/FbAttach.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ibase.h>

namespace kv {

// Scans character by character: quoted text is copied whole, so a terminator inside quotes never
// ends a statement, comments are dropped, and the terminator can change. Example: after "SET TERM
// ^ ;" a procedure body "BEGIN x; END^" stays one statement.
QStringList splitSqlScript(const QString& script) {
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto endStatement = [&]() {
        const QString s = cur.trimmed();
        cur.clear();
        if (s.isEmpty()) return;
        // SET TERM is consumed and not returned; its first word becomes the terminator. Example:
        // "SET TERM ^ " (ended by ";") makes "^" the terminator, and "SET TERM ; " ended by "^"
        // restores ";".
        if (s.startsWith(QStringLiteral("SET TERM"), Qt::CaseInsensitive)) {
            const QString t = s.mid(8).trimmed();
            if (!t.isEmpty()) term = t.section(u' ', 0, 0, QString::SectionSkipEmpty);
            return;
        }
        out << s;
    };
    while (i < n) {
        const QChar c = script.at(i);
        // A quote that is never closed takes the rest of the script.
        if (c == u'\'' || c == u'"') { // quoted text or identifier, doubled quotes included
            const qsizetype start = i++;
            while (i < n) {
                if (script.at(i) == c) {
                    if (i + 1 < n && script.at(i + 1) == c) { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            cur += script.mid(start, i - start);
            continue;
        }
        // The newline itself is kept, so the words on both sides stay apart.
        if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            while (i < n && script.at(i) != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment runs to the end; the space added below keeps the words
            // around a comment from joining.
            i = end < 0 ? n : end + 2;
            cur += u' ';
            continue;
        }
        // Matched case-sensitively, as a plain text at the current position.
        if (script.mid(i, term.size()) == term) {
            i += term.size();
            endStatement();
            continue;
        }
        // "SET TERM x ;" ends with the terminator in force, handled above; a SET TERM written
        // with the current terminator is the only form.
        cur += c;
        ++i;
    }
    // A last statement without a terminator is still returned.
    endStatement();
    return out;
}

namespace {
QString statusText(const ISC_STATUS* status) {
    QString out;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!out.isEmpty()) out += u' ';
        // Texts are read in the local 8-bit encoding and joined with spaces.
        out += QString::fromLocal8Bit(buf);
    }
    return out;
}
// Doubles every single quote. Example: O'Neil becomes 'O''Neil'.
QString quoted(const QString& s) {
    QString t = s;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}
} // namespace

bool createDatabase(const QString& path, const QString& user, const QString& password,
                    QString* error, int pageSize) {
    // A path with a colon that does not start with "/" is a server path such as "host:/db.fdb",
    // and the file checks are skipped for it.
    const bool remote = path.contains(u':') && !path.startsWith(u'/');
    if (!remote) {
        if (QFileInfo::exists(path)) {
            if (error) *error = QStringLiteral("The database file already exists: %1").arg(path);
            return false;
        }
        if (!QFileInfo(path).absoluteDir().exists()) {
            if (error) *error = QStringLiteral("The folder of the database does not exist: %1").arg(path);
            return false;
        }
    }
    QString sql = QStringLiteral("CREATE DATABASE %1 USER %2").arg(quoted(path), quoted(user));
    if (!password.isEmpty()) sql += QStringLiteral(" PASSWORD ") + quoted(password);
    sql += QStringLiteral(" PAGE_SIZE %1 DEFAULT CHARACTER SET WIN1252").arg(pageSize);
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    fb::EngineCall call; // the name in UTF-8 whatever the process locale
    // With a null database handle and dialect 3, execute_immediate creates the database and leaves
    // its handle in db.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, text.constData(), 3, nullptr)) {
        if (error) *error = QStringLiteral("Cannot create the database %1: %2").arg(path, statusText(status));
        return false;
    }
    ISC_STATUS_ARRAY st2{};
    // The new database is only detached; the result of the detach is ignored.
    isc_detach_database(st2, &db);
    return true;
}

bool setForcedWrites(const QString& path, const QString& user, const QString& password, bool on,
                     QString* error) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    auto add = [&dpb](char tag, const QByteArray& v) {
        dpb.append(tag);
        dpb.append(char(v.size()));
        dpb.append(v);
    };
    add(char(isc_dpb_user_name), user.toUtf8());
    if (!password.isEmpty()) add(char(isc_dpb_password), password.toUtf8());
    // The forced-writes entry is a tag, a length of 1 and a single 0 or 1 byte.
    dpb.append(char(isc_dpb_force_write));
    dpb.append(char(1));
    dpb.append(char(on ? 1 : 0));
    const QByteArray name = path.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    fb::EngineCall call;
    if (isc_attach_database(status, 0, name.constData(), &db, static_cast<short>(dpb.size()), dpb.constData())) {
        if (error) *error = QStringLiteral("Cannot attach %1: %2").arg(path, statusText(status));
        return false;
    }
    isc_detach_database(status, &db);
    return true;
}

bool runScript(SqlDatabase& db, const QString& script, QString* error, const QString& scriptName) {
    // Stops at the first statement that fails; the message names the script and up to 120
    // characters of the statement's first line.
    for (const QString& st : splitSqlScript(script)) {
        if (!db.exec(st)) {
            if (error)
                *error = QStringLiteral("%1: statement \"%2\" failed: %3")
                             .arg(scriptName.isEmpty() ? QStringLiteral("script") : scriptName,
                                  st.section(u'\n', 0, 0).left(120), db.lastError());
            return false;
        }
    }
    return true;
}

bool makeDatabase(const QString& path, const QString& schemaDir, const QString& user,
                  const QString& password, QString* error, bool forcedWrites) {
    QDir dir(schemaDir);
    // Sorted by name, which fixes the order the scripts run in.
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (!dir.exists() || files.isEmpty()) {
        if (error) *error = QStringLiteral("No schema files in %1").arg(schemaDir);
        return false;
    }
    if (!createDatabase(path, user, password, error)) return false;
    // Forced writes are turned off while the scripts load; a failure here is ignored.
    setForcedWrites(path, user, password, false);
    SqlDatabase db;
    if (!db.openFile(path, user, password)) {
        if (error) *error = QStringLiteral("Cannot open the new database %1: %2").arg(path, db.lastError());
        return false;
    }
    for (const QString& f : files) {
        QFile file(dir.filePath(f));
        bool ok = file.open(QIODevice::ReadOnly);
        if (!ok && error) *error = QStringLiteral("Cannot read %1").arg(file.fileName());
        if (ok) ok = runScript(db, QString::fromUtf8(file.readAll()), error, f);
        // The database file is removed after the connection is closed.
        if (!ok) { // no half-made database is left behind
            db.close();
            QFile::remove(path);
            return false;
        }
    }
    db.close();
    // A failure to set the final forced-writes value leaves the built database in place and
    // returns false.
    if (!setForcedWrites(path, user, password, forcedWrites, error)) return false;
    return true;
}

} // namespace kv
