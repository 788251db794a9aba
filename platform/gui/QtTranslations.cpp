// Qt's Italian catalogue from the Qt installation's translations folder, and the few texts of
// Qt that the catalogue lacks.
#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

void dateDiSistemaInItaliano() {
    if (!qEnvironmentVariableIsEmpty("LC_ALL")) return;
    const QByteArray t = qgetenv("LC_TIME");
    if (t.startsWith("it_") || t.startsWith("it.")) return;
    qputenv("LC_TIME", QByteArrayLiteral("it_IT.UTF-8"));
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
