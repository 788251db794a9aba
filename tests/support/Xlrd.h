#pragma once
// Reads a workbook with Debian's xlrd (python3-xlrd), the independent reader the tests and the
// reading benchmark set beside the project's own: every cell of every sheet as xlrd types and
// values it, dates also as xlrd turns them into a date and time.
#include <QString>
#include <QVariant>
#include <vector>

namespace kvtest {

// A Python 3 that has xlrd: Debian's first, then the one on the path; empty when none has it.
QString pythonWithXlrd();

struct XlrdCell {
    int row = 0, column = 0;
    int type = 0;    // xlrd's cell type: 1 text, 2 number, 3 date, 4 boolean, 5 error
    QVariant value;  // the text, the number (a date's stored number), the error's text
    QString dateTime; // dates: xlrd's date and time, ISO ("1900-01-01T12:00:00"); empty when it has none
};

struct XlrdSheet {
    QString name;
    int rows = 0, columns = 0;
    std::vector<XlrdCell> cells; // the cells that are neither empty nor blank
};

struct XlrdBook {
    QString error; // xlrd's error, or why it could not run; empty when it read the workbook
    int biff = 0;  // 50, 70 or 80
    int codePage = 0;
    bool date1904 = false;
    std::vector<XlrdSheet> sheets;
};

XlrdBook readWithXlrd(const QString& python, const QString& path);

} // namespace kvtest
