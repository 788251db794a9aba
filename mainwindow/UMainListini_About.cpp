// The about command: the about window of the library AboutBrenti, loaded from the program folder
// (the host's folder inside the host library) only while the window is open.
#include "mainwindow/UMainListini.h"

#include "about/AboutBrenti.h"
#include "platform/sys/MessageDlg.h"

#include <QAction>
#include <QDir>
#include <QMenu>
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

void TWMainListini::CostruisciComandoAbout() {
    auto* voce = new QAction(QStringLiteral("Informazioni su..."), this);
    voce->setObjectName(QStringLiteral("MenuAbout"));
    PopInfo->addSeparator();
    PopInfo->addAction(voce);
    auto* voceAggiornamento = new QAction(QStringLiteral("Informazioni su..."), this);
    voceAggiornamento->setObjectName(QStringLiteral("MenuAboutBrenti"));
    const QList<QAction*> esistenti = PopInfoBrentiKormel->actions();
    PopInfoBrentiKormel->insertAction(esistenti.isEmpty() ? nullptr : esistenti.first(), voceAggiornamento);
    for (QAction* a : {voce, voceAggiornamento}) connect(a, &QAction::triggered, this, [this] { MostraAbout(); });
}
