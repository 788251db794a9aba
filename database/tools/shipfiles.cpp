// kelvara_shipfiles <program folder>: writes the files the program expects beside its
// executable when they are missing: the discount-sheet workbook template
// "Template_Tabella_Sconti.xls".
#include "database/UTabellaSconti.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kelvara_shipfiles <program folder>\n");
        return 2;
    }
    const QDir dir(args.at(1));
    const QString modello = dir.filePath(QStringLiteral("Template_Tabella_Sconti.xls"));
    if (!QFileInfo::exists(modello)) {
        const QString errore = kelvara::CreaTemplateTabellaSconti(modello);
        if (!errore.isEmpty()) {
            std::fprintf(stderr, "kelvara_shipfiles: %s\n", qPrintable(errore));
            return 1;
        }
        std::printf("kelvara_shipfiles: made %s\n", qPrintable(modello));
    }
    return 0;
}
