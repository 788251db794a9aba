// The host's side of the main window that no command reaches: the groups file, the questions
// for a list's code or name, and how the library fits the window to its edition and its host.
#include "database/UHostQuery.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMainListini_Host.h"
#include "platform/gui/HostOwner.h"

#include <QAction>

void TWMainListini::GetElencoListini2(const QString& nf) {
    try {
        kelvara::GetElencoListini2(kelvara::host::Connessione(), nf);
    } catch (...) {
        // The groups file is written as far as it goes; nothing is reported.
    }
}

QString TWMainListini::ChiediSIGLA(const QString& def, int cosa) { return kelvara::ChiediSIGLA(def, cosa); }

QString TWMainListini::ChiediListino(const QString& def) { return kelvara::ChiediListino(def); }

namespace kelvara::host {

void AdattaAllEdizione(TWMainListini& w, const QString& progetto) {
    if (EdizioneGrossista(progetto)) {
        w.SetLarghezzaNavigatore(250);
        if (w.Pmenu) w.Pmenu->hide();
    } else if (w.Liveupdate1) {
        w.Liveupdate1->setVisible(false);
    }
}

void AffidaAllOspite(QWidget& w, qint64 handle) { kv::setHostOwner(w, handle); }

} // namespace kelvara::host
