// The navigator's exports on the main window: the data layer's writers with the main window as
// owner, and the error shown where the writer gives it up.
#include "mainwindow/UEsportaNavigatore.h"

#include "database/UDMQuillon.h"
#include "database/UEsportaFamiglie.h"
#include "database/UEsportaGrossista.h"
#include "database/UEsportaMetel.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/data/MemTable.h"
#include "platform/sys/MessageDlg.h"

#include <QPointer>
#include <exception>
#include <stdexcept>

namespace {

// Runs f only when the data module and its connection exist; any std::exception from that check or
// from f is shown in an error dialog with one OK button and becomes false, so it never reaches the
// caller.
template <class F> bool mostraErrore(F f) {
    try {
        if (!DMQuillon || !DMQuillon->Connessione) throw std::runtime_error("Database non disponibile.");
        f();
        return true;
    } catch (const std::exception& e) {
        kv::MessageDlg(QString::fromUtf8(e.what()), kv::MsgType::Error, kv::mbOK);
    }
    return false;
}

} // namespace

// Answers true only when the extraction returned without throwing.
bool EstraiFSTFSC(QObject* owner, const QString& nf, const QString& listino, const QString& sigla,
                  const QString& suff) {
    return mostraErrore([&] { kelvara::EstraiFSTFSC(*DMQuillon->Connessione, nf, listino, sigla, suff, owner); });
}

QString EsportaListinoGrossista(QObject* owner, kv::MemTable& TLis, const QString& nomefile) {
    // r stays empty on an error, so an empty text means the export failed or was refused; the
    // callbacks in CollegaEsportazioniElenco test for exactly that.
    QString r;
    mostraErrore([&] { r = kelvara::EsportaListinoGrossista(*DMQuillon, TLis, nomefile, owner); });
    return r;
}

QString EsportaFormatoMetel(QObject* owner, kv::MemTable& TLis, const QString& nomefile) {
    QString r;
    mostraErrore([&] { r = kelvara::EsportaFormatoMetel(*DMQuillon, TLis, nomefile, owner); });
    return r;
}

void CollegaEsportazioniElenco(TFrameElencoListini& frame, QObject* owner) {
    // The QPointer turns null once the owner is destroyed, so a frame callback that outlives it
    // passes nullptr instead of a dangling pointer.
    QPointer<QObject> o(owner);
    frame.EsportaListinoGrossista = [o](kv::MemTable& t, const QString& nf) {
        return !EsportaListinoGrossista(o.data(), t, nf).isEmpty();
    };
    frame.EsportaFormatoMetel = [o](kv::MemTable& t, const QString& nf) {
        return !EsportaFormatoMetel(o.data(), t, nf).isEmpty();
    };
}
