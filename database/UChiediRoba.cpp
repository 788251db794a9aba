/*
 * Shows one input dialog through kv::askInput and turns its answer into _out. isNoValue decides
 * whether the incoming value pre-fills a date or text editor. toDate accepts a date, a date-time
 * or text read by kv::it::parseDate. ChiediRoba maps the numeric kind, fills the request and
 * converts the confirmed answer.
 */
#include "database/UChiediRoba.h"

#include "platform/sys/InputDlg.h"
#include "platform/text/ItFormat.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace {

// The value 1 stands for "no initial value" for the date and text editors.
bool isNoValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    // Any numeric 1, such as 1 or 1.0, means no initial value, and so does the text "1" with
    // blanks around it.
    case QMetaType::UShort: return v.toDouble() == 1.0;
    case QMetaType::QString: return v.toString().trimmed() == QLatin1String("1");
    default: return false;
    }
}

QDate toDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) return kv::it::parseDate(v.toString());
    // Other types give an invalid date; for an answer, that makes ChiediRoba return false.
    return {};
}

} // namespace

bool ChiediRoba(const QString& capt1, const QString& capt2, int tipo, const QVariant& _in, QVariant& _out) {
    kv::InputRequest req;
    req.title = QCoreApplication::applicationName();
    req.content = capt1;
    req.instruction = capt2;
    // Another kind shows the dialog without an editor.
    req.kind = tipo >= 1 && tipo <= 3 ? static_cast<kv::InputKind>(tipo) : kv::InputKind::None;
    switch (req.kind) {
    case kv::InputKind::None: break;
    case kv::InputKind::Date:
        req.initial = isNoValue(_in) ? QVariant(QDate()) : QVariant(toDate(_in));
        break;
    case kv::InputKind::Text:
        req.initial = isNoValue(_in) ? QString() : _in.toString();
        break;
    case kv::InputKind::Choice: {
        QStringList items;
        if (_in.typeId() == QMetaType::QStringList) {
            items = _in.toStringList();
        } else if (_in.canConvert<QVariantList>() && _in.typeId() != QMetaType::QString) {
            for (const QVariant& item : _in.toList()) items << item.toString();
        } else if (_in.isValid() && !_in.isNull()) {
            items << _in.toString();
        }
        req.initial = items;
        break;
    }
    }

    const std::optional<QVariant> answer = kv::askInput(req);
    if (!answer) return false;
    // Confirmed without an editor: true, and nothing delivered.
    if (req.kind == kv::InputKind::None) return true;

    if (req.kind == kv::InputKind::Date) {
        const QDate d = toDate(*answer);
        // An answer that yields no valid date counts as not confirmed, and _out stays untouched.
        if (!d.isValid()) return false;
        _out = d;
        return true;
    }
    // A text or choice answer that cannot become a string delivers an empty string, and the call
    // still returns true.
    _out = answer->canConvert<QString>() ? answer->toString() : QString();
    return true;
}
