// kelvara_importa_lista <database> <folder> <prefix> <edition> [attendi]: imports the workbooks of
// the folder as a special list of the table prefix into the database, as the special-lists window
// does, for tests that need the import in a process of its own.
//  - with "attendi": once the list's first rows are read (the partitions' indexes and price
//    trigger are off by then) it prints "INDICI SPENTI" and waits to be killed;
//  - otherwise it imports to the end and prints "OK", or "ERRORE " and the error (exit status 1).
// Write faults named by KELVARA_GUASTO_SCRITTURA apply (platform/data/WriteFaults.h).
#include "platform/data/SqlDatabase.h"
#include "platform/sys/MessageDlg.h"
#include "update/UImportaListinoXLS.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args.size() > 6) {
        std::fprintf(stderr, "usage: kelvara_importa_lista <database> <folder> <prefix> <edition> [attendi]\n");
        return 2;
    }
    const bool attendi = args.size() == 6 && args.at(5) == QLatin1String("attendi");
    kv::setMessageDlgHook([](const kv::MessageRequest& r) {
        std::printf("MESSAGGIO %s\n", qPrintable(kv::consoleText(r.text)));
        return int(kv::mrOk);
    });
    kv::SqlDatabase db;
    if (!db.openFile(args.at(1))) {
        std::printf("ERRORE %s\n", qPrintable(kv::consoleText(db.lastError())));
        return 1;
    }
    kelvara::TImportaListinoXLS imp(db, args.at(4));
    int chiamate = 0;
    imp.Avanzamento = [&](int) {
        // The first call comes before the partitions are prepared; the next ones while rows are read.
        if (!attendi || ++chiamate < 3) return;
        std::printf("INDICI SPENTI\n");
        std::fflush(stdout);
        for (;;) ::pause();
    };
    const bool ok = imp.ImportaListinoInternet(args.at(2), args.at(3));
    if (ok) std::printf("OK %lld\n", static_cast<long long>(imp.RigheScritte));
    else std::printf("ERRORE %s\n", qPrintable(kv::consoleText(imp.Errore)));
    std::fflush(stdout);
    return ok ? 0 : 1;
}
