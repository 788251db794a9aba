// Tables and partitions of the data module, over its connection.
#include "database/UDMQuillon.h"
#include "database/UGauge.h"
#include "database/UTabelleConfigurazione.h"
#include "database/UTabelleGrossista.h"
#include "database/UTabelleListino.h"

// Every member here forwards to the kelvara function of the same name. It passes the module's
// connection dereferenced, so Connessione must be set before any call, and passes Progetto where
// the function asks for it.
void TDMQuillon::CreaModificaTabelleConfigurazione() {
    kelvara::CreaModificaTabelleConfigurazione(*Connessione, Progetto);
}

void TDMQuillon::AssicuraCampo(const QString& tabella, const QString& campo, const QString& dominio) {
    kelvara::AssicuraCampo(*Connessione, tabella, campo, dominio);
}

void TDMQuillon::AssicuraChiavePrimaria(const QString& tabella, const QString& vincolo, const QString& campi) {
    kelvara::AssicuraChiavePrimaria(*Connessione, tabella, vincolo, campi);
}

void TDMQuillon::AssicuraChiaveUnica(const QString& tabella, const QString& vincolo, const QString& campi) {
    kelvara::AssicuraChiaveUnica(*Connessione, tabella, vincolo, campi);
}

bool TDMQuillon::EsisteTabella(const QString& Nome, int NCampi) {
    return kelvara::EsisteTabella(*Connessione, Nome, NCampi);
}

bool TDMQuillon::EsisteUniqueOnSchedeSconto() { return kelvara::EsisteUniqueOnSchedeSconto(*Connessione); }

// NomeCompValido and GetNomeTabella take no connection: they only work on the text they are given.
QString TDMQuillon::NomeCompValido(const QString& testo) { return kelvara::NomeCompValido(testo); }

QString TDMQuillon::GetNomeTabella(const QString& gruppo, const QString& sigla) {
    return kelvara::GetNomeTabella(gruppo, sigla);
}

bool TDMQuillon::CreaTabellaListino(const QString& L) {
    return kelvara::CreaTabellaListino(*Connessione, L, Progetto);
}

bool TDMQuillon::DropTabellaListino(const QString& L) { return kelvara::DropTabellaListino(*Connessione, L); }

// The progress window, with 27 steps, is opened only when mostragauge is set and at least one
// partition of the list still needs adapting. Otherwise gauge stays null and the adapting runs
// without a window.
bool TDMQuillon::AdeguaTabellaListino(const QString& listino, bool mostragauge, QString* errore) {
    kv::ProgressWindow* gauge = nullptr;
    if (mostragauge && !kelvara::PartizioniDaAdeguare(*Connessione, listino).isEmpty()) {
        ApriGauge(gauge, this, 27, QStringLiteral("Tabella \"") + listino + QStringLiteral("\"..."), false);
        // Moved only when ApriGauge produced a window.
        if (gauge) gauge->moveBy(gauge->height() / 2 + 4);
    }
    const bool ok = kelvara::AdeguaTabellaListino(*Connessione, listino, gauge, errore);
    // Reached on every return of the adapting, including when gauge is still null.
    ChiudiGauge(gauge);
    return ok;
}

bool TDMQuillon::AttivaDisattivaIndiciTriggerListino(const QString& L, bool attiva, kv::ProgressWindow* PB) {
    return kelvara::AttivaDisattivaIndiciTriggerListino(*Connessione, L, attiva, PB);
}

bool TDMQuillon::CreaTabellaAziendeGrossista(const QString& gros) {
    return kelvara::CreaTabellaAziendeGrossista(*Connessione, gros);
}

bool TDMQuillon::CreaTabellaScontiGrossista(const QString& gros) {
    return kelvara::CreaTabellaScontiGrossista(*Connessione, gros);
}
