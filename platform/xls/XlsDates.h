#pragma once
// Dates in workbooks: which number formats show a date, a time or both, and the calendar
// of the day numbers (the 1900 and 1904 date systems), computed arithmetically.
#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>

namespace kv::xls {

enum class DateKind : uint8_t { None, Date, DateTime, Time };

// The built-in formats that show dates and times: 14-17 dates, 18-21 and 45-47 times, 22 a
// date with its time.
DateKind builtinFormatKind(int id);
// A format code's kind: date tokens (y, d, m for months) and time tokens (h, s, m for
// minutes after h or before s, AM/PM, A/P, elapsed [h] [m] [s]) outside quoted texts,
// escaped characters, fills and bracketed parts such as colours and locales.
DateKind formatKind(const QString& code);

// Day numbers a cell may hold as a date: from 0 to the last day of 9999; others are plain numbers.
bool isDateValue(double value, bool date1904);

// The date of a cell's day number (0 or more). In the 1904 system day 0 is 1904-01-01. In
// the 1900 system day 1 is 1900-01-01 and day 0 the day before it (the "0 January 1900" that
// spreadsheets show), days up to 59 are January and February 1900, and day 60 is the 29
// February 1900 that spreadsheets count but that does not exist: it gives an invalid date
// (its text is "1900-02-29"). Later days count from 1899-12-30.
QDate serialDate(int64_t day, bool date1904);

// The time of a day number's fraction, rounded to the second; *nextDay is set when it rounds
// up to midnight of the next day.
QTime serialTime(double value, bool* nextDay);

} // namespace kv::xls
