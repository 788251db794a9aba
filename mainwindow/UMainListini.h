#pragma once
// The one main window: a toolbar at the top, the navigator of price lists on the left, and on the
// right a page control holding the selection page and one search page per opened list group
// ("OFFICEPAGE_" + group, with its search frame "FRAME_" + group).
#include "mainwindow/UAbsMainListini.h"
#include "mainwindow/UMainListiniGeometria.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;
class TFrameElencoListini;
class TFrameRicercaSuListino;
class TPaginaSelezionati;

namespace kv {
class NavBar;
class WindowMessageListener;
struct WindowMessage;
} // namespace kv

// WM_USER + 4244: the companion importer asks the main window to look it up.
constexpr int WM_CERCA_IMPORTATORE = 0x0400 + 4244;

class TWMainListini : public TWAbsMainListini {
    Q_OBJECT
public:
    // The program's constructor.
    explicit TWMainListini(QWidget* AOwner = nullptr);
    // The host library's constructor: the host window becomes the owner of the window.
    TWMainListini(QWidget* AOwner, qint64 _OrvikHandle);
    ~TWMainListini() override;

    QVariant GoFunction(const QString& NameFunction, QVariant& a) override;
    void CalcoloMassivo(kv::MemTable& T, const QString& scheda_sco) override;

    // --- fields ---
    bool MenuVisibile = true;
    bool PrezziVisibili = true;
    int __Top = -1;
    int __Left = -1;
    int __Height = -1;
    int __Width = -1;
    TFrameRicercaSuListino* _FrameListinoAttivo = nullptr;
    bool CloseDisabled = false;
    bool MessaggiVerificati = false;
    bool SelezionatiVisualizzabili = true;
    quintptr HandleImportatore = 0;

    // --- components ---
    QWidget* Pmenu = nullptr;
    QWidget* BarraMenu = nullptr;
    QToolButton* B3 = nullptr;
    QToolButton* B7 = nullptr;
    QToolButton* B0Brenti = nullptr;
    QToolButton* B5Brenti = nullptr;
    QToolButton* B1Brenti = nullptr;
    QToolButton* B2Brenti = nullptr;
    QToolButton* B4Brenti = nullptr;
    kv::NavBar* NavigatoreListini = nullptr;
    std::array<QWidget*, 8> Pannelli{}; // panel widgets by index (kind)
    QWidget* PannelloListiniUtente = nullptr;
    QWidget* PannelloGrossista = nullptr;
    QWidget* PannelloTERMO = nullptr;
    QWidget* PannelloOrvik = nullptr;
    QWidget* PannelloMetel = nullptr;
    QWidget* PannelloBrenti = nullptr;
    QWidget* PannelloKORMEL = nullptr;
    QWidget* PannelloDRAVO = nullptr;
    QSplitter* AdvSplitter1 = nullptr;
    QWidget* AdvPanel1 = nullptr;
    QTabWidget* PaginaPrinc = nullptr;
    QWidget* PaginaSelezionati = nullptr;
    QLineEdit* AltezzaBarra = nullptr;
    QMenu* PopInfo = nullptr;
    QMenu* PopInfoBrentiKormel = nullptr;

    // --- operations ---
    void CaricaAltezzaBarra();
    void SalvaAltezzaBarra();
    void Posiziona();
    void SetPrezziVisibili(int come);
    void MostraAbout();  // the about window of AboutBrenti (UMainListini_About.cpp)
    // The about items: last of the settings menu (after a separator), first of the update menu.
    void CostruisciComandoAbout();
    // --- toolbar commands and launches (UMainListini_Toolbar.cpp), the self-update
    // (UMainListini_Aggiornamento.cpp), the maker's messages (UMainListini_Messaggi.cpp) ---
    QAction* Liveupdate1 = nullptr; // settings menu: the maker's updater
    QAction* MenuLiveUpd = nullptr; // update menu: the program's own update
    // The export of the wholesaler's lists (UMainListini_EsportaBrenti.cpp): the toolbar calls
    // EsportaBrenti, which runs DoEsportaBrenti unless a test replaces it. The maker of the
    // wholesaler discount-table window is given by the unit that provides it.
    void DoEsportaBrenti();
    std::function<void()> EsportaBrenti = [this] { DoEsportaBrenti(); };
    std::function<QWidget*(QWidget* owner)> CreaSchedaScontiBrenit;
    void CostruisciComandiBarra();
    void B1BrentiClick(int tag);
    void DoSchedaSconti();
    void Liveupdate1Click();
    void MenuLiveUpdClick();
    void PopInfoBrentiKormelPopup();
    // The maker's messages, once per window at its first activation.
    void VerificaMessaggi();
    // Opens (or reuses) the search page of a group, puts the code in its code box and searches.
    TFrameRicercaSuListino* Interroga(const QString& listino, const QString& codice);
    // --- host queries that no command uses (UMainListini_HostQuery.cpp) ---
    // The groups file (errors ignored), and the two questions for a list's code or name.
    void GetElencoListini2(const QString& nf);
    QString ChiediSIGLA(const QString& def, int cosa);
    QString ChiediListino(const QString& def);
    // --- search pages, extraction and the selection page (UMainListini_Estrai.cpp,
    // UMainListini_Selezionati.cpp) ---
    // The same search, the hits written to a file: "OK", "ERR", or empty when nothing was found.
    QString Estrai(const QString& listino, const QString& codice, const QString& tipo, const QString& nomefile);
    // At most 99 hits of a code as article XML, priced by one sheet, which then is the one sheet
    // active on the selection page in place of the user's (a name that cannot become field
    // names activates nothing); empty when nothing was found.
    QString EstraiXML(const QString& listino, const QString& codice, const QString& schedasconto);
    // At most 99 hits by code ("CODICE"), description ("DESCR") or second code ("CODICE2").
    QString EstraiXML2(const QString& listino, const QString& sigla, const QString& codice, const QString& dove);
    void SettaNumeroSelezionati();
    void SetComandiVisibili(int comandi1, int comandi2);
    TPaginaSelezionati* Selezionati = nullptr;
    // --- end of search pages ---
    // The navigator frame of a panel kind (0 to 7), none before its first activation.
    TFrameElencoListini* FrameElenco(int tipo) const;
    // Makes a panel the active one and runs its activation.
    void AttivaPannello(int indice);
    int PannelloAttivo() const;
    // Pmenu shown 32 pixels high while MenuVisibile, hidden otherwise.
    void ApplicaMenuVisibile();
    // The navigator's width for the names of the lists of `f` (see the definition).
    void AdattaNavigatoreAiNomi(TFrameElencoListini& f);

    // --- handlers ---
    void FormCreate();
    // "Sconti e Ricarichi utente": the discount-sheets window, opened once and modeless.
    void B3Click();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void PmenuResize();
    void BarraMenuResize();
    void IconaEdizione(const QString& progetto);
    static void DisponiStileBottone(QToolButton* b);
    void NavigatoreListiniCollapsChange();
    void NavigatoreListiniPanelActivate(int oldIndex, int newIndex);
    void PaginaPrincChanging(int newIndex);
    bool PaginaPrincClosePage(int index);
    qint64 WndProc(const kv::WindowMessage& m);

    // Names of the navigator frames by panel index.
    static QString NomeFrameElenco(int tipo);
    // The class name under which the window listens for window messages.
    static QString NomeClasse() { return QStringLiteral("TWMainListini"); }
    // The file that keeps the "Codice 2" column of a closed list page.
    QString FileGrigliaLis2(const QString& gruppo) const;

    // Screen facts of the placement (tests may replace them).
    static void SetSchermoHook(std::function<kv::mainwin::Schermo()> hook);
    static kv::mainwin::Schermo SchermoCorrente();

    // The navigator's collapsed state, its width and its collapsed caption.
    void SetNavigatoreCollassato(bool collassato);
    bool NavigatoreCollassato() const { return navigatoreCollassato_; }
    void SetLarghezzaNavigatore(int w);
    int LarghezzaNavigatore() const;
    void SetCaptionCollassata(const QString& caption);
    QString CaptionCollassata() const { return captionCollassata_; }
    // The navigator's splitter (the handle that sizes it against the pages) and its shortcut bar
    // (the column of panel buttons); ApplicaBarreNavigatore shows or hides them as these say.
    bool NavigatoreSplitterVisibile = true;
    bool NavigatoreShortcutBarVisibile = true;
    void ApplicaBarreNavigatore();
    QWidget* NavigatoreBox = nullptr;
    QToolButton* NavigatoreChiuso = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CostruisciFinestra();
    void CostruisciBarraMenu();
    void CostruisciNavigatore();
    void CreateParams();
    QString progetto() const;
    QString cartellaProgramma() const;
    bool dentroLibreria() const;
    void ScriviGrigliaLis2(const QString& gruppo, TFrameRicercaSuListino* frame);
    TFrameRicercaSuListino* FrameRicerca(const QString& gruppo) const;
    QWidget* PaginaGruppo(const QString& gruppo) const;
    QString GruppoPredefinito() const;
    TFrameRicercaSuListino* ApriPaginaGruppo(const QString& gruppo);
    void CreaPaginaSelezionati();
    static QString GruppoDiPagina(const QWidget* page);

    void NavigatoreListiniVisibilitaIniziale(const QString& p);

    bool creato_ = false;
    bool attivandoPannello_ = false;
    bool navigatoreCollassato_ = false;
    // The wholesaler editions collapse the navigator at the first activation after each showing
    // (not again after every dialog the user closes).
    bool collassaAllAttivazione_ = true;
    int larghezzaNavigatore_ = 252;
    QString captionCollassata_;
    kv::WindowMessageListener* listener_ = nullptr;
};

// The main window, none before its creation and after its destruction.
extern TWMainListini* WMainListini;
// The host window handle; -1 in the program.
extern qint64 OrvikHandle;
