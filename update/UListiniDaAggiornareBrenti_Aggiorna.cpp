// The update run of the wholesaler's window: the customer's discount table made current, then
// the price file of every ticked brand downloaded and imported, with its outcome in its row.
#include "update/UListiniDaAggiornareBrenti.h"

#include "database/UDMQuillon.h"
#include "platform/net/HttpClient.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "platform/data/MemTable.h"
#include "platform/gui/GridView.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using kv::MemTable;

namespace {

const char* const kMessaggioSconti1 =
    "Impossibile caricare scheda sconti cliente (1/2).\rPotrebbe trattarsi di un problema temporaneo.\r"
    "Se il problema persiste, contattare l'assistenza.";
const char* const kMessaggioSconti2 =
    "Impossibile caricare scheda sconti cliente (2/2).\rPotrebbe trattarsi di un problema temporaneo.\r"
    "Se il problema persiste, contattare l'assistenza.";
const char* const kMessaggioMarchi =
    "Alcuni marchi non sono stati aggiornati a causa di un errore imprevisto.\r"
    "Per stampare l'elenco o aggiornare la pagina fare clic con il tasto destro del mouse.";

} // namespace

void TWAggiornaBrenti::esitoRiga(const QString& sigla, const QString& esito, int avanzamento) {
    MemTable& t = *TLis;
    const qint64 bm = t.bookmark();
    if (t.locate(QStringLiteral("SIGLA"), sigla)) {
        t.edit();
        t.setValue(QStringLiteral("ESITO"), esito);
        t.setValue(QStringLiteral("AVANZAMENTO"), avanzamento);
        t.post();
    }
    if (bm >= 0 && t.bookmarkValid(bm)) t.gotoBookmark(bm);
}

int TWAggiornaBrenti::Aggiorna() {
    if (!Importa || !DMQuillon || !DMQuillon->Connessione) return 0;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    const QString ed = DMQuillon->Progetto;
    // 1. The run reads the brand codes from the table, whatever the code column shows.
    // 2.
    int errori = 0;
    int risultato = 0;
    Annulla = false;
    // The run is the window's work: closing the window meanwhile asks whether to stop it, and a
    // close agreed is carried out when the run has stopped (at the latest when this returns).
    Lavoro lavoro(*this);
    // "Interrompi" stops a download under way too, not only the reading of a file.
    kv::HttpCancelScope interruzione([this] { return Annulla; });
    GestisciBottoni(false, false, true, true);
    colonneRun(true);
    occupato_ = true;

    // 3.-4. The discount phase, once per showing of the window.
    if (!Importa->TMemSconti.isOpen()) {
        const QString tabsco = QStringLiteral("TABSCO") + ed;
        QVariant ultima;
        int righe = 0;
        if (kelvara::NomeTabellaValido(tabsco))
            LeggiValoreSQL(QStringLiteral("Select max(DATAULT) as ULTIMA from ") + tabsco, db, QStringLiteral("ULTIMA"),
                           this, ultima, righe);
        PSconti->setVisible(true);
        // A failed discount phase names the file that failed under the message; the discount
        // table and its date stay as they were, and no brand is priced.
        auto fallisce = [&](int codice, const char* messaggio) {
            colonneRun(false);
            PSconti->setVisible(false);
            GestisciBottoni(true, false, false, false);
            occupato_ = false;
            Importa->TMemSconti.close();
            // Stopped to close the window: it closes as asked, without a word on the discounts.
            if (!closeDeferred()) {
                QString testo = QString::fromUtf8(messaggio);
                if (!Importa->LastErrorSconti.isEmpty()) testo += QStringLiteral("\r\r") + Importa->LastErrorSconti;
                kv::MessageDlg(testo, kv::MsgType::Error, kv::mbOK);
            }
            lavoro.fine();
            if (isVisible()) close();
            return codice;
        };
        if (Importa->oggi() != ultima.toDate()) {
            Label2->setText(QStringLiteral("Elaborazione tabelle di sconto (1/2)..."));
            QString n1, n2, n3, n4;
            if (!Importa->GetFilesScontiPrezziNettiBrenti(n1, n2, n3, n4)) return fallisce(2, kMessaggioSconti1);
            const int codice = Importa->ImportaScontiPrezziNettiBrenti(n1, n2, n3, n4);
            if (codice != 0) return fallisce(codice, kMessaggioSconti2);
        } else if (!Importa->CaricaScontiDaDatabase(PBSconti, Label2)) {
            return fallisce(2, kMessaggioSconti2);
        }
        PSconti->setVisible(false);
    }
    occupato_ = false;

    // 5. The brand phase over the ticked rows (and those that failed before).
    MemTable& t = *TLis;
    modo_ = 3;
    TLisFilterRecord();
    struct Riga {
        QString sigla, selezionato, attivato;
        QDate disponibile;
    };
    std::vector<Riga> righe;
    const int fSig = t.fieldIndex(QStringLiteral("SIGLA"));
    const int fSel = t.fieldIndex(QStringLiteral("SELEZIONATO"));
    const int fAtt = t.fieldIndex(QStringLiteral("ATTIVATO"));
    const int fDat = t.fieldIndex(QStringLiteral("DATADISPONIBILE"));
    for (int i = 0; i < t.recordCount(); ++i)
        righe.push_back({t.valueAt(i, fSig).toString(), t.valueAt(i, fSel).toString(), t.valueAt(i, fAtt).toString(),
                         t.valueAt(i, fDat).toDate()});
    GView->setEnabled(false);
    const int colonnaAvanzamento = 7;
    QStringList motivi; // the files that replaced nothing, and why, under the failure message
    for (int i = 0; i < int(righe.size()) && !Annulla; ++i) {
        const Riga& r = righe[size_t(i)];
        if (r.selezionato != QLatin1String("S")) {
            kv::pumpEvents();
            continue;
        }
        t.locate(QStringLiteral("SIGLA"), r.sigla);
        QString nf;
        Importa->GetFileMarcaBrenti(r.sigla, nf, i, colonnaAvanzamento);
        if (nf == QLatin1String("ERR")) {
            ++errori;
            esitoRiga(r.sigla, QStringLiteral("N"), 0);
        } else if (Importa->ImportaMarcaBrenti(r.sigla, nf, i, colonnaAvanzamento)) {
            if (r.attivato == QLatin1String("N")) Importa->AttivaMarcaBrenti(r.sigla);
            Importa->DataMarcaBrenti(r.sigla, r.disponibile);
            esitoRiga(r.sigla, QStringLiteral("S"), 100);
            QFile::remove(nf);
        } else {
            ++errori;
            if (!Importa->LastErrorMarca.isEmpty()) motivi << Importa->LastErrorMarca;
            esitoRiga(r.sigla, QStringLiteral("N"), 0);
            QFile::remove(nf);
        }
        kv::pumpEvents();
    }

    // 7. What is left in the list.
    if (errori == 0) {
        EseguiTxQuery(t, QStringLiteral("Delete from DATASET where SELEZIONATO='S'"));
    } else {
        t.clearFilter();
        EseguiTxQuery(t, QStringLiteral("Delete from DATASET where coalesce(ESITO, '')<>'N'"));
    }
    // 8.
    modo_ = 0;
    TLisFilterRecord();
    t.first();
    GView->setEnabled(true);
    ContaTotali();
    if (errori > 0 && !closeDeferred()) {
        QString testo = QString::fromUtf8(kMessaggioMarchi);
        if (!motivi.isEmpty()) testo += QStringLiteral("\r\r") + motivi.join(u'\r');
        kv::MessageDlg(testo, kv::MsgType::Error, kv::mbOK);
    }
    // 9. The navigator's list of the edition.
    if (Refreshelenco1Click) {
        try {
            Refreshelenco1Click();
        } catch (...) {
        }
    }
    // 10.
    GestisciBottoni(true, false, false, false);
    return risultato;
}
