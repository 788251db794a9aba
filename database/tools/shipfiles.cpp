// kelvara_shipfiles <program folder>: writes the files the program expects beside its
// executable when they are missing: the discount-sheet workbook template
// "Template_Tabella_Sconti.xls" and the standard grid layout of the wholesaler lists
// "GrigliaLis_Kelvara.ini". A relative folder is taken from the current folder.
#include "database/UTabellaSconti.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "platform/sys/MessageDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    // The layout is taken from a grid that is never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kelvara_shipfiles <program folder>\n");
        return 2;
    }
    const QDir dir(QFileInfo(args.at(1)).absoluteFilePath());
    const QString modello = dir.filePath(QStringLiteral("Template_Tabella_Sconti.xls"));
    if (!QFileInfo::exists(modello)) {
        const QString errore = kelvara::CreaTemplateTabellaSconti(modello);
        if (!errore.isEmpty()) {
            std::fprintf(stderr, "kelvara_shipfiles: %s\n", qPrintable(kv::consoleText(errore)));
            return 1;
        }
        std::printf("kelvara_shipfiles: made %s\n", qPrintable(modello));
    }
    const QString layout = dir.filePath(QStringLiteral("GrigliaLis_Kelvara.ini"));
    if (!QFileInfo::exists(layout)) {
        if (!TFrameRicercaSuListino::ScriviLayoutStandard(layout)) {
            std::fprintf(stderr, "kelvara_shipfiles: cannot write %s\n", qPrintable(layout));
            return 1;
        }
        std::printf("kelvara_shipfiles: made %s\n", qPrintable(layout));
    }
    return 0;
}
