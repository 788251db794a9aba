// Date formats and day numbers of workbooks; see XlsDates.h.
#include "platform/xls/XlsDates.h"

#include <cmath>

namespace kv::xls {

namespace {
constexpr int64_t Jd18991230 = 2415019; // QDate(1899, 12, 30).toJulianDay()
constexpr int64_t Jd19040101 = 2416481;
constexpr int64_t LastDay1900 = 2958465; // 9999-12-31
// 1462 is Jd19040101 minus Jd18991230, the days between the two systems' starting points, so both
// limits fall on the same last day.
constexpr int64_t LastDay1904 = LastDay1900 - 1462;
} // namespace

DateKind builtinFormatKind(int id) {
    if (id >= 14 && id <= 17) return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return DateKind::Time;
    if (id == 22) return DateKind::DateTime;
    return DateKind::None;
}

DateKind formatKind(const QString& code) {
    bool date = false, time = false;
    // The last date or time letter seen: an m after h is minutes, an m before s is too.
    QChar last;
    // A run of m letters is settled as months (false) when the next token is y, d or h or the code
    // ends, and as minutes (true) when it is s, AM/PM, A/P or an elapsed part.
    int pendingM = 0; // m letters whose meaning waits for the next token
    auto settleM = [&](bool minutes) {
        if (pendingM) (minutes ? time : date) = true;
        pendingM = 0;
    };
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        const QChar l = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            // Quoted text is skipped to its closing quote; an unclosed quote skips the rest of the
            // code.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // the next character is shown or used as padding, never a token
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, (end < 0 ? n : end) - i - 1).toLower();
            // Only a bracket of one letter h, m or s repeated counts as elapsed time, e.g. "[h]"
            // or "[mm]"; colours, locales and conditions such as "[Red]" or "[>100]" are skipped.
            bool elapsed = !inside.isEmpty();
            for (QChar x : inside)
                if (x != inside.at(0) || (x != QLatin1Char('h') && x != QLatin1Char('m') && x != QLatin1Char('s')))
                    elapsed = false;
            if (elapsed) {
                time = true;
                settleM(true);
                // last is set to h so that in "[h]:mm" the m that follows is read as minutes.
                last = QLatin1Char('h');
            }
            i = end < 0 ? n : end;
        } else if (QStringView(code).mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            time = true;
            settleM(true);
            i += 4;
        } else if (QStringView(code).mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            time = true;
            settleM(true);
            i += 2;
        } else if (l == QLatin1Char('y') || l == QLatin1Char('d')) {
            date = true;
            settleM(false);
            last = l;
        } else if (l == QLatin1Char('h')) {
            time = true;
            settleM(false);
            last = l;
        } else if (l == QLatin1Char('s')) {
            time = true;
            settleM(true);
            last = l;
        } else if (l == QLatin1Char('m')) {
            // After h an m is minutes at once; otherwise it waits, e.g. "dd/mm/yyyy" settles the m
            // as months at the y, while "mm:ss" settles it as minutes at the s.
            if (last == QLatin1Char('h')) time = true;
            else ++pendingM;
            while (i + 1 < n && code.at(i + 1).toLower() == QLatin1Char('m')) ++i;
            // last keeps h across the minutes, so in "h:mm" any later m is still minutes.
            if (last != QLatin1Char('h')) last = l;
        }
    }
    settleM(false);
    if (date && time) return DateKind::DateTime;
    if (date) return DateKind::Date;
    if (time) return DateKind::Time;
    return DateKind::None;
}

bool isDateValue(double value, bool date1904) {
    // The limit is the day after the last one, so 2958465.5 is a date in the 1900 system and
    // 2958466 is not; NaN fails both comparisons and is no date.
    return value >= 0 && value < double((date1904 ? LastDay1904 : LastDay1900) + 1);
}

QDate serialDate(int64_t day, bool date1904) {
    if (day < 0) day = 0; // not a date value; read as the first day
    if (date1904) return QDate::fromJulianDay(Jd19040101 + day);
    // Days 0 to 59 count from 1899-12-31: day 1 is 1900-01-01.
    if (day < 60) return QDate::fromJulianDay(Jd18991230 + 1 + day);
    if (day == 60) return {};
    // From day 61 on the count starts at 1899-12-30, skipping the invented day: 61 gives
    // 1900-03-01.
    return QDate::fromJulianDay(Jd18991230 + day);
}

QTime serialTime(double value, bool* nextDay) {
    // floor keeps the fraction in [0, 1) for negative values as well.
    const double fraction = value - std::floor(value);
    // E.g. a fraction of 0.999995 is 86399.57 seconds, rounds to 86400, sets nextDay and gives
    // 00:00:00.
    int64_t seconds = std::llround(fraction * 86400.0);
    *nextDay = seconds >= 86400;
    if (*nextDay) seconds = 0;
    return QTime(0, 0).addSecs(int(seconds));
}

} // namespace kv::xls
