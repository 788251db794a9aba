/*
 * Keeps one text per field and checks a model row against all of them. A row passes only when
 * every field matches. Check-box columns compare the stored value; picture and colour columns, and
 * fields with no column, compare the raw value as text; all other columns compare the text the
 * model displays.
 */
#include "platform/gui/GridFilter.h"

#include "platform/gui/GridModel.h"

namespace kv {

QString GridFilter::value(const QString& field) const {
    for (const auto& [f, v] : values_)
        if (f.compare(field, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void GridFilter::setValue(const QString& field, const QString& value) {
    // Keys are kept trimmed and in upper case, so "qta " and "QTA" name the same entry; a key left
    // empty is ignored.
    const QString key = field.trimmed().toUpper();
    if (key.isEmpty()) return;
    const bool remove = value.trimmed().isEmpty();
    for (int i = 0; i < values_.size(); ++i)
        if (values_[i].first == key) {
            // An existing field keeps its place in the list and gets the new value as given,
            // untrimmed.
            if (remove) values_.removeAt(i);
            else values_[i].second = value;
            return;
        }
    if (!remove) values_.append({key, value});
}

QStringList GridFilter::fields() const {
    QStringList out;
    for (const auto& p : values_) out << p.first;
    return out;
}

bool GridFilter::likeMatch(const QString& text, const QString& pattern) {
    // Iterative match with one backtrack point for the last "%" seen.
    const QString t = text.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // star is the position of the last "%" seen (-1 for none), and mark is the text position it
    // was last tried from. Example: "abc" against "a%c": "a" matches, "%" sets star 1 and mark 1,
    // then "c" against "b" fails, so the match restarts at pattern 2 and text 2, "c" matches, and
    // the result is true.
    qsizetype ti = 0, pi = 0, star = -1, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('_') || (p[pi] != QLatin1Char('%') && p[pi] == t[ti]))) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('%')) {
            star = pi++;
            mark = ti;
        } else if (star >= 0) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == QLatin1Char('%')) ++pi;
    return pi == p.size();
}

bool GridFilter::matchesText(const QString& text, const QString& value) {
    if (value.contains(QLatin1Char('%')) || value.contains(QLatin1Char('_'))) return likeMatch(text.trimmed(), value.trimmed());
    // Without wildcards only the value is trimmed, and any substring of the cell counts as a
    // match.
    return text.contains(value.trimmed(), Qt::CaseInsensitive);
}

bool GridFilter::matchesCheck(const GridColumn& column, const QString& cell, const QString& value) {
    const bool wantChecked = value.trimmed().compare(column.checkedValue(), Qt::CaseInsensitive) == 0;
    const bool wantUnchecked = value.trimmed().compare(column.uncheckedValue(), Qt::CaseInsensitive) == 0;
    // A value that is neither the checked nor the unchecked value is matched as plain text against
    // the cell.
    if (!wantChecked && !wantUnchecked) return matchesText(cell, value);
    const bool checked = cell == column.checkedValue();
    return wantChecked ? checked : !checked;
}

bool GridFilter::matches(const GridModelBase& model, int row) const {
    for (const auto& [field, v] : values_) {
        const int logical = model.columnOf(field);
        const GridColumn* c = model.column(logical);
        if (c && c->kind() == GridColumnKind::CheckBox) {
            if (!matchesCheck(*c, model.value(row, field).toString(), v)) return false;
            continue;
        }
        const QString text = c && c->kind() != GridColumnKind::Picture && c->kind() != GridColumnKind::Colour
                                 ? model.displayText(row, logical)
                                 : model.value(row, field).toString();
        if (!matchesText(text, v)) return false;
    }
    return true;
}

} // namespace kv
