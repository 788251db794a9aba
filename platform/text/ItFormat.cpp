/*
 * Formats and parses numbers and dates in one fixed Italian style, never the process locale.
 * Numbers are printed by QString::number, then split at the point, grouped with "." and rejoined
 * with a comma; parsing decides from the counts of commas and points which "." separates
 * thousands. Dates use dd/MM/yyyy, and serial days count from 1899-12-30.
 */
#include "platform/text/ItFormat.h"

#include <cmath>

namespace kv::it {

QString formatNumber(double value, int decimals, bool thousands) {
    QString s = QString::number(value, 'f', decimals);
    QString intPart = s, frac;
    int dot = s.indexOf('.');
    if (dot >= 0) {
        intPart = s.left(dot);
        frac = s.mid(dot + 1);
    }
    if (thousands) {
        bool neg = intPart.startsWith('-');
        QString digits = neg ? intPart.mid(1) : intPart;
        QString grouped;
        int n = digits.size();
        // Grouping of "1234567": n=7; after i=0 left=6 adds ".", after i=3 left=3 adds ".", giving
        // "1.234.567"; the sign is set aside so "-123" gets no leading dot.
        for (int i = 0; i < n; ++i) {
            grouped += digits[i];
            int left = n - i - 1;
            if (left > 0 && left % 3 == 0) grouped += '.';
        }
        intPart = neg ? "-" + grouped : grouped;
    }
    return frac.isEmpty() ? intPart : intPart + ',' + frac;
}

double parseNumber(const QString& text, bool* ok) {
    QString t = text.trimmed();
    if (ok) *ok = false;
    if (t.isEmpty()) return 0.0;
    QString norm;
    int commas = t.count(',');
    // Two or more commas cannot be a number; ok stays false and 0 comes back.
    if (commas > 1) return 0.0;
    if (commas == 1) {
        norm = t;
        norm.remove('.');
        norm.replace(',', '.');
    } else {
        int dots = t.count('.');
        if (dots == 0) {
            norm = t;
        } else if (dots == 1) {
            // The pos > 0 test keeps ".125" a decimal, 0.125, even with three digits after the
            // point.
            int pos = t.indexOf('.');
            int after = t.size() - pos - 1;
            // "1.234" reads as one thousand two hundred and thirty-four; "12.5" as twelve and a half.
            norm = after == 3 && pos > 0 ? QString(t).remove('.') : t;
        } else {
            // Several points and no comma: all are thousands separators, so "1.234.567" reads
            // 1234567.
            norm = QString(t).remove('.');
        }
    }
    bool good = false;
    double v = norm.toDouble(&good);
    if (ok) *ok = good;
    return good ? v : 0.0;
}

QString formatDate(const QDate& date) { return date.isValid() ? date.toString("dd/MM/yyyy") : QString(); }

QString formatDateTime(const QDateTime& dt) {
    return dt.isValid() ? dt.toString("dd/MM/yyyy hh:mm:ss") : QString();
}

QDate parseDate(const QString& text) {
    QString t = text.trimmed();
    for (QChar sep : {QChar('/'), QChar('-'), QChar('.')}) {
        QStringList p = t.split(sep);
        if (p.size() != 3) continue;
        bool a, b, c;
        int d = p[0].toInt(&a), m = p[1].toInt(&b), y = p[2].toInt(&c);
        // Three parts that are not all numbers end the search; other separators are not tried.
        if (!a || !b || !c) return {};
        // A year of one or two digits is taken as 20yy: "5/3/24" gives 5 March 2024.
        if (p[2].size() <= 2) y += 2000;
        return QDate(y, m, d);
    }
    return {};
}

QString formatMoney(double value) { return formatNumber(value, 2, true); }

// The fraction is floored away: 45000.75 gives day 45000, and -0.5 gives 1899-12-29.
QDate fromSerialDate(double serial) { return QDate(1899, 12, 30).addDays(qint64(std::floor(serial))); }

double toSerialDate(const QDate& date) { return double(QDate(1899, 12, 30).daysTo(date)); }

} // namespace kv::it
