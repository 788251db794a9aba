// The workbook as xlrd reads it; see Xlrd.h.
#include "tests/support/Xlrd.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace kvtest {

// /usr/bin/python3 comes first, then python3 on the path, which may be the same file tried twice.
// The first executable that imports xlrd within 60 seconds is returned.
QString pythonWithXlrd() {
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty()) candidates << onPath;
    for (const QString& p : candidates) {
        if (!QFileInfo(p).isExecutable()) continue;
        QProcess q;
        q.start(p, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
        if (q.waitForFinished(60000) && q.exitStatus() == QProcess::NormalExit && q.exitCode() == 0) return p;
    }
    return {};
}

XlrdBook readWithXlrd(const QString& python, const QString& path) {
    // The file name travels as an argument, never inside the script.
    static const char* const script = R"(
import json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
out = {'biff': b.biff_version, 'codepage': b.codepage or 0, 'datemode': b.datemode, 'sheets': []}
for s in b.sheets():
    cells = []
    for r in range(s.nrows):
        for c in range(s.ncols):
            t, v, when = s.cell_type(r, c), s.cell_value(r, c), ''
            if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if t == xlrd.XL_CELL_DATE:
                try:
                    when = xlrd.xldate.xldate_as_datetime(v, b.datemode).isoformat()
                except Exception:
                    pass
            elif t == xlrd.XL_CELL_ERROR:
                v = xlrd.error_text_from_code.get(v, '#N/A')
            cells.append([r, c, t, v, when])
    out['sheets'].append({'name': s.name, 'rows': s.nrows, 'columns': s.ncols, 'cells': cells})
sys.stdout.write(json.dumps(out))
)";
    // The script prints one JSON object: version, code page (0 when xlrd has none), date mode, and
    // each sheet's size and non-empty cells as [row, column, type, value, date text]. An error
    // cell gets its text, or '#N/A' for an unknown code, and a date xlrd cannot convert keeps
    // empty date text.
    XlrdBook book;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A failure to start within 30 seconds, a run over two minutes, a crash or a non-zero exit
    // fills only error.
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        book.error = QStringLiteral("xlrd: ") + QString::fromUtf8(p.readAllStandardError()).trimmed();
        return book;
    }
    // Output that is not a JSON object reads as an empty object: every number is 0, there are no
    // sheets and error stays empty.
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    book.biff = o.value(QStringLiteral("biff")).toInt();
    book.codePage = o.value(QStringLiteral("codepage")).toInt();
    book.date1904 = o.value(QStringLiteral("datemode")).toInt() == 1;
    for (const QJsonValue& sv : o.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject so = sv.toObject();
        XlrdSheet s;
        s.name = so.value(QStringLiteral("name")).toString();
        s.rows = so.value(QStringLiteral("rows")).toInt();
        s.columns = so.value(QStringLiteral("columns")).toInt();
        for (const QJsonValue& cv : so.value(QStringLiteral("cells")).toArray()) {
            const QJsonArray a = cv.toArray();
            // JSON numbers, xlrd's booleans among them, arrive as doubles in the variant; text
            // arrives as a string.
            s.cells.push_back({a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toVariant(), a.at(4).toString()});
        }
        book.sheets.push_back(std::move(s));
    }
    return book;
}

} // namespace kvtest
