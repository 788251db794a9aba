// The main window's selection page: made with the window, refreshed when the selection changes.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UPaginaSelezionati.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/sys/MessageDlg.h"

// Builds the page over the data module's selection, or over none when DMQuillon is null, and wires
// its hooks back to this window and the message dialogs.
void TWMainListini::CreaPaginaSelezionati() {
    kelvara::TSelezioneSchede* sel = DMQuillon ? DMQuillon->Selezione.get() : nullptr;
    Selezionati = new TPaginaSelezionati(PaginaSelezionati, PaginaPrinc, sel);
    // The hooks read SelezionatiVisualizzabili, _FrameListinoAttivo and DMQuillon each time they
    // run, so later changes to them take effect without rebuilding the page.
    Selezionati->Visualizzabile = [this] { return SelezionatiVisualizzabili; };
    Selezionati->AggiornaListinoAttivo = [this] {
        // No frame, no refresh: deselecting still empties the page.
        if (_FrameListinoAttivo) _FrameListinoAttivo->AggiornaSelezionati();
    };
    Selezionati->CartellaExport = [] { return DMQuillon ? DMQuillon->CartellaExport : QString(); };
    Selezionati->MostraErrore = [](const QString& e) { kv::MessageDlg(e, kv::MsgType::Error, kv::mbOK); };
    Selezionati->AvvisaEsito = [](const QString& testo, bool errore) {
        kv::MessageDlg(testo, errore ? kv::MsgType::Error : kv::MsgType::Information, kv::mbOK);
    };
    // The sheets window switches sheets on and off in the same selection.
    if (sel && !TWSchedeSconto::Selezione) TWSchedeSconto::Selezione = sel;
}

void TWMainListini::SettaNumeroSelezionati() {
    // Does nothing when the page has not been made yet.
    if (Selezionati) Selezionati->SettaNumeroSelezionati();
}

void TWMainListini::SetComandiVisibili(int comandi1, int comandi2) {
    if (Selezionati) Selezionati->SetComandiVisibili(comandi1, comandi2);
}
