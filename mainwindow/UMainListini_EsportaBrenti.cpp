// The wholesaler-format export of the marked lists of the edition's navigator panel: the marked
// lists, the export-mode dialog, the destination folder emptied after the user's consent (never
// a place the program lives from; anything but the export's own files named in the question),
// then the files written by the data layer.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "database/UEsportaBrenti.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "platform/data/MemTable.h"
#include "platform/data/TxQuery.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <vector>

namespace {

const QString kCartellaNonAperta =
    QStringLiteral("Impossibile aprire in modo esclusivo la cartella di destinazione.\rOperazione annuallata");

} // namespace

void TWMainListini::DoEsportaBrenti() {
    auto* frame = findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_") + progetto());
    if (!frame || !frame->TLis || !DMQuillon || !DMQuillon->Connessione) return;
    kv::MemTable& TLis = *frame->TLis;

    QVariantList campi = {QStringLiteral("TOTRIGHE")};
    if (!TLis.isOpen() ||
        !EseguiTxQuery(TLis, QStringLiteral("select count(SIGLA) as TOTRIGHE from DATASET where SELEZIONATO='S'"), {},
                       {}, &campi) ||
        campi.value(0).toInt() <= 0) {
        kv::MessageDlg(QStringLiteral("Nessuna sigla selezionata"), kv::MsgType::Information, kv::mbOK);
        return;
    }

    kelvara::ModalitaBrenti modo;
    QString cartella;
    {
        TWModalitaExportBrenti dialogo(this);
        if (dialogo.ShowModal() != kv::mrOk) return;
        modo.tracciato = dialogo.Tracciato1() ? 0 : 1;
        modo.codifica = dialogo.Codifica();
        cartella = dialogo.Cartella();
    }

    if (!CartellaEsportazioneAmmessa(cartella)) {
        kv::MessageDlg(QStringLiteral("La cartella selezionata NON è ammessa.\rEsportazione NON eseguita."),
                       kv::MsgType::Error, kv::mbOK);
        return;
    }
    // The folder as the file system names it ("~", ".." and links resolved): the one that was checked.
    const QString scelta = cartella;
    cartella = kv::canonicalPath(cartella);
    if (QFileInfo::exists(cartella)) {
        kv::MessageDlg(QStringLiteral("La cartella selezionata verrà inizialmente cancellata.\rSe non si è certi, si "
                                      "consiglia di selezionare una nuova cartella."),
                       kv::MsgType::Warning, kv::mbOK);
        // Anything the export does not write itself is named before it goes.
        const QString estraneo = ContenutoEstraneo(cartella, kelvara::FileEsportazioneBrenti(progetto()));
        if (kv::MessageDlg(QStringLiteral("Procedere con la cancellazione di:\r") + scelta + QStringLiteral("\r") +
                               (estraneo.isEmpty() ? QString() : estraneo + QStringLiteral("\r")) +
                               QStringLiteral("L'operazione è irreversibile."),
                           kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo)
            return;
        if (!CancellaCartella(cartella)) {
            kv::MessageDlg(kCartellaNonAperta, kv::MsgType::Information, kv::mbOK);
            return;
        }
    }
    if (!QDir().mkpath(cartella) || !QFileInfo(cartella).isDir()) {
        kv::MessageDlg(kCartellaNonAperta, kv::MsgType::Information, kv::mbOK);
        return;
    }

    // The marked lists in the navigator's order.
    std::vector<kelvara::ListinoBrenti> listini;
    {
        kv::MemTable marcati;
        const kv::TxResult tx = kv::execTxQuery(
            TLis, QStringLiteral("select SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO from DATASET where SELEZIONATO='S'"),
            {}, &marcati);
        if (!tx.ok) {
            kv::MessageDlg(tx.error, kv::MsgType::Error, kv::mbOK);
            return;
        }
        for (bool avanti = marcati.first(); avanti && !marcati.eof(); avanti = marcati.next())
            listini.push_back({marcati.text(QStringLiteral("SIGLA")), marcati.text(QStringLiteral("DENOMINAZIONE")),
                               marcati.date(QStringLiteral("ULTIMOAGGIORNAMENTO"))});
    }

    try {
        kelvara::EsportaFileBrenti(*DMQuillon->Connessione, progetto(), listini, modo, cartella, this);
    } catch (const std::exception& e) {
        kv::MessageDlg(QString::fromUtf8(e.what()), kv::MsgType::Error, kv::mbOK);
        return;
    }
    kv::MessageDlg(QStringLiteral("Esportazione terminata."), kv::MsgType::Information, kv::mbOK);
}
