// kelvara_makedb <path> [edition]: makes the shipped price-list database at <path> from the
// schema files, with the Metel partition tables of the edition (default: this build's) and the
// edition's own tables, so that a new installation's first start has none to make. A relative
// path is taken from the current folder.
#include "database/UTabelleListino.h"
#include "platform/data/FbCreate.h"
#include "platform/data/SqlDatabase.h"
#include "platform/sys/MessageDlg.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1).startsWith(u'-')) {
        std::fprintf(stderr, "usage: kelvara_makedb <database path> [edition]\n");
        return 2;
    }
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    const QString edition = args.size() > 2 ? args.at(2).toUpper() : QStringLiteral(KELVARA_EDITION);
    QString error;
    if (!kelvara::CreaDatabaseVuoto(path, edition, &error, true, true)) {
        std::fprintf(stderr, "kelvara_makedb: %s\n", qPrintable(kv::consoleText(error)));
        return 1;
    }
    std::printf("kelvara_makedb: made %s (edition %s)\n", qPrintable(path), qPrintable(edition));
    return 0;
}
