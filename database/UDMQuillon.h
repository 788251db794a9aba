#pragma once
// TDMQuillon: the one data module. It owns the database connection and the run-time settings
// (edition code, folders, download locations, styles) that every window reads. Exactly one
// instance exists, held in DMQuillon; it is created before the main window and freed after it.
//
// Creating it runs DataModuleCreate(): the connection from CFGDB.txt in the program folder
// (retry with the defaults once, then stop; see UConnessione.h), the schema upkeep, the
// "DEFAULT" discount-sheet row of every list group, the upgrade of the list tables once per
// program version, and the first list to show (start_lis1).
//
// Settings read at creation (environment first, then CFGDB.txt, then the default):
//   maker's server       KELVARA_SERVER_PRODUTTORE, [Server] Produttore, "http://www.kelvara.example"
//   wholesaler's server  KELVARA_SERVER_GROSSISTA,  [Server] Grossista,  "http://www.grossista.example"
//   CODCLIBRENTI, LISUTENTEBRENTI, CodiceCliente: [Utente] keys of the same names (empty by default)
//
// The class is spread over files by concern: UDMQuillon.cpp (creation, settings, folders),
// UDMQuillon_Schema.cpp (tables and partitions), UDMQuillon_Stili.cpp (styles); later concerns
// (search, selection, pricing, exports) add their own UDMQuillon_*.cpp files.
// No widget headers: windows are reached through the hooks of platform/sys.
#include "database/UDMQuillon_Export.h"
#include "database/UDMQuillon_Selezione.h"
#include "platform/data/SqlDatabase.h"
#include <QObject>
#include <QString>
#include <memory>

namespace kv { class ProgressWindow; }

class TDMQuillon;

// The instance (null before creation and after it is freed).
extern TDMQuillon* DMQuillon;
// Edition code set by whoever creates the instance ("BRENTI" in this build).
extern QString ProgettoAvvio;
// "SI" when running inside the host library, empty otherwise.
extern QString Is_DLL_Avvio;

class TDMQuillon : public QObject {
    Q_OBJECT
public:
    // prgdir: the program folder; empty means the folder of the running executable.
    // Creation connects (see above): inside the host library a failed connection throws
    // kelvara::ErroreConnessione; in the program it stops the process after the warning.
    explicit TDMQuillon(QObject* owner = nullptr, const QString& prgdir = QString());
    ~TDMQuillon() override;

    // --- run-time fields -------------------------------------------------------------------
    QString Progetto;               // edition code
    QString Is_DLL;                 // "SI" inside the host library
    QString PRGDIR;                 // program folder, no trailing separator
    QString FILE_CONFIGURAZIONE;    // PRGDIR + "/CFGDB.txt"
    QString SEZIONE_CONFIGURAZIONE; // "Listini"
    QString VERSIONE_ARCHIVI;       // "4.0.0.0"
    QString Amministrazione;        // administration argument (set by the start-up)
    int Stile_1 = 8, Stile_2 = 0, Stile_3 = 0, Stile_4 = 0, Stile_5 = 0;
    double QuantitaMinima = 1.0;
    QString start_lis1;             // list group the main window opens first
    QString EsportaInBaseAScheda, EsportaInBaseAListino;
    QString CartellaTemporanea, CartellaExport;
    QString Metel_Ver2;             // maker's server + "/Downloads/orviklis/Metel2/"
    QString Messaggi_Ver2;          // maker's server + "/Downloads/Messaggi/"
    QString FSITO;                  // wholesaler's server + "/lis/" + Progetto + "/"
    QString FAZIENDE1, FAZIENDE2, FSCONTI, FSCONTICLIENTE, FPREZZINETTI, FPREZZINETTICLIENTE,
        FLISTINO, FAGGIORNAMENTI;
    QString CODCLIBRENTI, LISUTENTEBRENTI, CodiceCliente;
    // Progress target of the download under way.
    QObject* _PB = nullptr;
    int _PBType = -1, _PBMax = 0, _record = 0, _colonna = 0;
    // Server locations (settings, see above), without a trailing "/".
    QString ServerProduttore, ServerGrossista;
    // Text of the error met while the default rows or the upgrade were processed ("" if none).
    QString ErroreAvvio;

    // The one database connection; every query of every window runs on it.
    std::unique_ptr<kv::SqlDatabase> Connessione;

    // --- search, selection and export (UDMQuillon_Export_Modulo.cpp) ---------------------------
    // The selection tables (TMemSelezionati, TMemSelezionato, TMemTracciatiSel, TMemSchedeAttive)
    // with the activation of the discount sheets; bound to Connessione once it exists.
    std::unique_ptr<kelvara::TSelezioneSchede> Selezione = std::make_unique<kelvara::TSelezioneSchede>();
    // The module's search query (calculated SELEZIONATO: "N") and the export query (prices of
    // the sheet EsportaInBaseAScheda for the group EsportaInBaseAListino while they are set);
    // both on Connessione, made with it.
    std::unique_ptr<kelvara::TQuerySuListini> QuerySuListini;
    std::unique_ptr<kelvara::TQExport> QExport;
    // Binds the selection to the connection, opens its tables and makes the two queries.
    void CollegaSelezione();
    // The article search (database/UDMQuillon_Ricerca.h) on a query of the caller.
    int PreparaQuery(kv::SqlQuery& Q, const QString& listino, const QString& codice, const QString& filtro,
                     bool use_like, bool usa_codice2);
    // SELEZIONATO of QuerySuListini: opens the selection when closed and answers "N".
    QString QuerySuListiniCalcFields();
    // --- end of search, selection and export ----------------------------------------------------

    // --- creation, folders, styles ------------------------------------------------------------
    void DataModuleCreate();
    void DataModuleDestroy() {}
    bool SetBrentiFolders();
    bool EdizioneGrossista() const; // Progetto is "BRENTI", "KORMEL" or "DRAVO"
    void SettaStili();              // Stile_2..Stile_5 from Stile_1

    // --- schema (UDMQuillon_Schema.cpp) -------------------------------------------------------
    void CreaModificaTabelleConfigurazione();
    void AssicuraCampo(const QString& tabella, const QString& campo, const QString& dominio);
    void AssicuraChiavePrimaria(const QString& tabella, const QString& vincolo, const QString& campi);
    void AssicuraChiaveUnica(const QString& tabella, const QString& vincolo, const QString& campi);
    bool EsisteTabella(const QString& Nome, int NCampi = -1);
    bool EsisteUniqueOnSchedeSconto();
    static QString NomeCompValido(const QString& testo);
    static QString GetNomeTabella(const QString& gruppo, const QString& sigla);
    bool CreaTabellaListino(const QString& L);
    bool DropTabellaListino(const QString& L);
    // Upgrades a group's partitions; mostragauge shows a progress window while it works.
    // False when a statement failed (the other partitions are still upgraded).
    bool AdeguaTabellaListino(const QString& listino, bool mostragauge, QString* errore = nullptr);
    bool AttivaDisattivaIndiciTriggerListino(const QString& L, bool attiva, kv::ProgressWindow* PB = nullptr);
    bool CreaTabellaAziendeGrossista(const QString& gros);
    bool CreaTabellaScontiGrossista(const QString& gros);

    // --- string cipher (UDMQuillon_Crypt.cpp) ---------------------------------------------------
    // The text encrypted into printable form and back, under the key of the setting
    // KELVARA_CIPHER_KEY (shipped value "DORKAMIN_TOBUZ"). DeCrypt of a text that is not such a
    // form answers an empty text.
    QString Crypt(const QString& testo) const;
    QString DeCrypt(const QString& testo) const;
    static QByteArray ChiaveCifratura();

private:
    void leggiImpostazioni();
    void righeDefaultEAdeguamento();
    void scriviVersione();
    void scegliPrimoListino();
};
