#pragma once
// One pinned Italian number and date format (decimal comma, "." thousands, dd/MM/yyyy),
// used everywhere instead of the process locale.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kv::it {

// Fixed notation with `decimals` decimals, decimal comma; thousands grouped with "." when asked.
QString formatNumber(double value, int decimals, bool thousands = false);
// Accepts "1.234,56", "1234,56", "1234.56" (a lone "." followed by other than 3 digits is a decimal point),
// leading/trailing blanks, a sign. ok=false on anything else.
double parseNumber(const QString& text, bool* ok = nullptr);
// The short date format: dd/MM/yyyy.
QString formatDate(const QDate& date);
QString formatDateTime(const QDateTime& dt);
// Reads d/M/yyyy, d/M/yy (two-digit years are 20yy), d-M-yyyy, d.M.yyyy; invalid QDate otherwise.
QDate parseDate(const QString& text);
// "#,##0.00"-style display of a money or quantity value: thousands and two decimals.
QString formatMoney(double value);

// Day numbers from 1899-12-30 (the serial dates of spreadsheets and of the old date value 0).
QDate fromSerialDate(double serial);
double toSerialDate(const QDate& date);

} // namespace kv::it
