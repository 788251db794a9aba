// kelvara_sample <folder>: writes the sample of the two servers' files (tests/support/Campione.h)
// under the folder, which scripts/sample-server then serves. A relative folder is taken from the
// current folder.
#include "platform/sys/MessageDlg.h"
#include "tests/support/Campione.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args.at(1).startsWith(u'-')) {
        std::fprintf(stderr, "usage: kelvara_sample <folder>\n");
        return 2;
    }
    const QString cartella = QFileInfo(args.at(1)).absoluteFilePath();
    const QString errore = kvtest::ScriviCampione(cartella);
    if (!errore.isEmpty()) {
        std::fprintf(stderr, "kelvara_sample: %s\n", qPrintable(kv::consoleText(errore)));
        return 1;
    }
    int articoli = 0;
    for (const kvtest::MarcaCampione& m : kvtest::MarcheCampione()) articoli += int(m.articoli.size());
    std::printf("kelvara_sample: %d makers, %d articles written under %s\n", int(kvtest::MarcheCampione().size()), articoli,
                qPrintable(cartella));
    return 0;
}
