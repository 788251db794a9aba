/*
 * Runs python3 as a child process with an inline script that parses the file with the csv module
 * and prints the rows as JSON, then turns that JSON back into a list of string lists. When python3
 * is missing or does not start, the result is nullopt; a crash or nonzero exit gives an empty list
 * with the process's standard error as the message.
 */
#include "tests/support/CsvPython.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace kvtest {

std::optional<QList<QStringList>> LeggiCsvConPython(const QString& percorso, QChar delimitatore, QString* errore) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        if (errore) *errore = QStringLiteral("python3 not found");
        return std::nullopt;
    }
    // The file name and the delimiter travel as arguments, never inside the script.
    static const char* const script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
        "    rows = list(csv.reader(f, delimiter=sys.argv[2], quotechar='\"', doublequote=True, strict=True))\n"
        "sys.stdout.write(json.dumps(rows))\n";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), percorso, QString(delimitatore)});
    if (!p.waitForStarted(30000)) {
        if (errore) *errore = QStringLiteral("python3 did not start");
        return std::nullopt;
    }
    p.waitForFinished(60000);
    QList<QStringList> righe;
    // With strict=True a badly quoted field raises in Python, which arrives here as a nonzero
    // exit.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (errore) *errore = QString::fromUtf8(p.readAllStandardError());
        return righe;
    }
    // Output that is not a JSON array parses as an empty array, so no rows.
    const QJsonArray a = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const QJsonValue& r : a) {
        QStringList campi;
        for (const QJsonValue& c : r.toArray()) campi << c.toString();
        righe << campi;
    }
    return righe;
}

} // namespace kvtest
