#pragma once
// The workbook reader the project used before its own: FreeXL behind the same cell
// accessors, kept for the tests that compare the two readers cell by cell. Only valid
// workbooks go to it: FreeXL crashes on some damaged ones.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kvtest {

class FreeXlReference {
public:
    enum class CellType { Empty, Number, Text, Date, DateTime, Time };

    FreeXlReference() = default;
    ~FreeXlReference();
    FreeXlReference(const FreeXlReference&) = delete;
    FreeXlReference& operator=(const FreeXlReference&) = delete;

    // Empty when the workbook opened, otherwise FreeXL's result code as text.
    QString open(const QString& path);
    void close();
    QStringList sheetNames() const { return sheetNames_; }
    bool selectSheet(int index);
    int rowCount() const { return rows_; }
    int columnCount() const { return columns_; }

    CellType cellType(int row, int column) const;
    double number(int row, int column, bool* ok = nullptr) const;
    QString cellText(int row, int column) const;
    QDate date(int row, int column) const;
    QDateTime dateTime(int row, int column) const;
    QVariant value(int row, int column) const;

private:
    struct Raw {
        int type = 0;
        double number = 0;
        QString text;
    };
    Raw raw(int row, int column) const;

    const void* handle_ = nullptr;
    QStringList sheetNames_;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace kvtest
