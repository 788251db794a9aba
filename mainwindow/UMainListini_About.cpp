// The about command: the about window of the library AboutBrenti, loaded from the program folder
// (the host's folder inside the host library) only while the window is open.
#include "mainwindow/UMainListini.h"

#include "about/AboutBrenti.h"
#include "platform/sys/MessageDlg.h"

#include <QDir>
#include <QLibrary>

#include <memory>

namespace {
const char* const kLibreriaAbout = "AboutBrenti.so";
} // namespace

void TWMainListini::MostraAbout() {
    QLibrary libreria(QDir(cartellaProgramma()).absoluteFilePath(QLatin1String(kLibreriaAbout)));
    if (!libreria.load()) {
        kv::MessageDlg(QStringLiteral("Impossibile caricare la libreria ") + QLatin1String(kLibreriaAbout) +
                           QStringLiteral("."),
                       kv::MsgType::Warning, kv::mbOK);
        return;
    }
    auto crea = reinterpret_cast<TCreateAboutFormAppData>(libreria.resolve("CreateAboutFormAppData"));
    if (!crea) {
        libreria.unload();
        kv::MessageDlg(QStringLiteral("La libreria ") + QLatin1String(kLibreriaAbout) +
                           QStringLiteral(" non contiene CreateAboutFormAppData."),
                       kv::MsgType::Warning, kv::mbOK);
        return;
    }
    // The window is freed before the library that holds its code is unloaded, also on an error.
    try {
        std::unique_ptr<TFAbsAbout> finestra(crea(0, QString(), QString(), false));
        if (finestra) {
            finestra->GoFunction(QStringLiteral("CAMBIASTILE"), QStringLiteral("Office2007Obsidian"));
            finestra->GoFunction(QStringLiteral("SHOWMODAL"), QVariant());
        }
    } catch (...) {
        libreria.unload();
        throw;
    }
    libreria.unload();
}
