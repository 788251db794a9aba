// Elements of the host's command arguments.
#include "mainwindow/UMainListini_Host.h"

#include "database/UDMQuillon.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QThread>
#include <cmath>
#include <cstdio>

namespace kelvara::host {
namespace {

// Always throws. The message names the element's index, the variant's type name ("vuoto" when it
// has none) and the target kind.
[[noreturn]] void nonConvertibile(int i, const QVariant& v, const char* verso) {
    throw ErroreOrvikLis(QStringLiteral("L'elemento %1 dei parametri (%2) non è convertibile in %3.")
                             .arg(i)
                             .arg(QString::fromLatin1(v.typeName() ? v.typeName() : "vuoto"), QString::fromLatin1(verso)));
}

// A Boolean counts as -1 for true and 0 for false. A text or byte array is trimmed and must parse
// whole as a number. Any other type, dates included, is not a number.
bool numero(const QVariant& v, double* out) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: *out = v.toBool() ? -1 : 0; return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        *out = v.toDouble();
        return true;
    case QMetaType::QString: case QMetaType::QByteArray: {
        bool ok = false;
        *out = v.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default: return false;
    }
}

} // namespace

QVariant Elemento(const QVariant& a, int i) {
    const int tipo = a.metaType().id();
    // Only a list or a string list is accepted; a single scalar value is not treated as a
    // one-element list.
    if (tipo != QMetaType::QVariantList && tipo != QMetaType::QStringList)
        throw ErroreOrvikLis(QStringLiteral("I parametri non sono un elenco di valori (elemento %1 richiesto).").arg(i));
    const QVariantList l = a.toList();
    // A negative index and an index past the end both throw, and the message reports how many
    // elements were passed.
    if (i < 0 || i >= l.size())
        throw ErroreOrvikLis(QStringLiteral("Manca l'elemento %1 dei parametri (ne sono stati passati %2).").arg(i).arg(l.size()));
    return l.at(i);
}

int ElementoIntero(const QVariant& a, int i) {
    const QVariant v = Elemento(a, i);
    double x = 0;
    // Infinity and NaN are refused, even when they come from a text such as "inf".
    if (!numero(v, &x) || !std::isfinite(x)) nonConvertibile(i, v, "intero");
    // A Boolean returns -1 or 0 directly, without rounding.
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? -1 : 0;
    // Every 32-bit integer, the smallest included (the host's "default position" value).
    const double r = std::round(x);
    // The bounds are checked after rounding, so 2147483647.4 passes and 2147483647.6 throws.
    if (r < -2147483648.0 || r > 2147483647.0) nonConvertibile(i, v, "intero");
    return static_cast<int>(r);
}

QString ElementoTesto(const QVariant& a, int i) {
    const QVariant v = Elemento(a, i);
    switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    case QMetaType::QChar: return QString(v.toChar());
    // A Boolean becomes a capitalised "True" or "False".
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: case QMetaType::QDateTime: return v.toString();
    default: {
        double x = 0;
        // A number is formatted by QVariant::toString; any type that is not a number throws.
        if (numero(v, &x)) return v.toString();
        nonConvertibile(i, v, "testo");
    }
    }
}

bool ElementoBooleano(const QVariant& a, int i) {
    const QVariant v = Elemento(a, i);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    if (v.metaType().id() == QMetaType::QString) {
        // Only a QString is tested for the words, trimmed and case-insensitive, so " TRUE " is
        // true; a byte array holding "true" falls through to the numeric test and throws.
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    }
    double x = 0;
    if (!numero(v, &x)) nonConvertibile(i, v, "booleano");
    // Any non-zero number is true, including -1 and numeric texts such as "2".
    return x != 0;
}

bool UgualeIntero(const QVariant& v, int n) {
    // An empty or null variant is unequal to every n, 0 included, and never throws.
    if (!v.isValid() || v.isNull()) return false;
    double x = 0;
    if (!numero(v, &x))
        throw ErroreOrvikLis(QStringLiteral("Il valore %1 non è confrontabile con %2.").arg(v.toString()).arg(n));
    // The comparison is exact on doubles: "1.0" equals 1, and 1.2 does not.
    return x == n;
}

bool SulFiloInterfaccia(const char* chiamata) {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, no thread passes the check.
    if (app && QThread::currentThread() == app->thread()) return true;
    // Written here, never shown: a window may not be opened from this thread.
    std::fprintf(stderr, "DLL_OrvikLis: %s rifiutata: %s\n", chiamata,
                 app ? "chiamata da un thread diverso da quello dell'interfaccia dell'ospite"
                     : "l'ospite non ha creato l'applicazione");
    std::fflush(stderr);
    return false;
}

void RichiediFiloInterfaccia(const char* chiamata) {
    if (!SulFiloInterfaccia(chiamata))
        throw ErroreOrvikLis(QStringLiteral("%1 rifiutata: chiamata da un thread diverso da quello dell'interfaccia.")
                                 .arg(QLatin1String(chiamata)));
}

kv::SqlDatabase& Connessione() {
    // All three are required: a data module, a connection, and that connection open.
    if (!DMQuillon || !DMQuillon->Connessione || !DMQuillon->Connessione->isOpen())
        throw ErroreOrvikLis(QStringLiteral("Archivio dei listini non disponibile."));
    return *DMQuillon->Connessione;
}

} // namespace kelvara::host
