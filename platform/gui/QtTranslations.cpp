// Qt's Italian catalogue from the Qt installation's translations folder, and the few texts of
// Qt that the catalogue lacks.
#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace kv {
namespace {

// Texts Qt 6 asks for under contexts the catalogue does not have yet: the file chooser's
// column of types names folders, drives and links through the file icon provider.
class TestiMancanti : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        static const struct {
            const char* inglese;
            const char* italiano;
        } voci[] = {{"Folder", "Cartella"}, {"File Folder", "Cartella"}, {"Drive", "Unità"},
                    {"Shortcut", "Collegamento"}, {"Unknown", "Sconosciuto"}, {"File", "File"}};
        for (const auto& v : voci)
            if (qstrcmp(sourceText, v.inglese) == 0) return QString::fromUtf8(v.italiano);
        return {};
    }
};

} // namespace

namespace {
// The user's own LC_TIME while the Italian one is named (set: whether it was there).
struct DateUtente {
    bool nominate = false;
    bool impostata = false;
    QByteArray valore;
};
DateUtente& dateUtente() {
    static DateUtente d;
    return d;
}
} // namespace

void dateDiSistemaInItaliano() {
    if (!qEnvironmentVariableIsEmpty("LC_ALL")) return;
    const QByteArray t = qgetenv("LC_TIME");
    if (t.startsWith("it_") || t.startsWith("it.")) return;
    DateUtente& d = dateUtente();
    d = {true, qEnvironmentVariableIsSet("LC_TIME"), t};
    qputenv("LC_TIME", QByteArrayLiteral("it_IT.UTF-8"));
    // What the application does at its start, done first and category by category when the
    // machine lacks a locale the environment names: the application's own call then fails and
    // changes nothing.
    if (std::setlocale(LC_ALL, "")) return;
    for (int categoria : {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES, LC_PAPER, LC_NAME,
                          LC_ADDRESS, LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION})
        std::setlocale(categoria, "");
}

void ambienteDateDellUtente() {
    DateUtente& d = dateUtente();
    if (!d.nominate) return;
    if (d.impostata) qputenv("LC_TIME", d.valore);
    else qunsetenv("LC_TIME");
    d = {};
}

bool installQtTranslations() {
    static QTranslator* installed = nullptr;
    if (installed) return true;
    if (!QCoreApplication::instance()) return false;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(new TestiMancanti(QCoreApplication::instance()));
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

} // namespace kv
