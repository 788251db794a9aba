// The behaviour of the wholesaler edition's update window: the brand list refreshed and loaded
// at start-up, the filter and the counts, the selection, the importer's progress hooks, closing.
#include "update/UListiniDaAggiornareBrenti.h"

#include "database/UBulkUpload.h"
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UTabelleListino.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridPrint.h"
#include "platform/gui/Acceleratori.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/net/HttpClient.h"
#include "platform/sys/EventPump.h"
#include "update/UAziendeMetel.h"
#include "update/URigaRicerca.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Set by the constructor and cleared by the destructor only while it still points to that window,
// so a newer window's pointer is never wiped.
TWAggiornaBrenti* WAggiornaBrenti = nullptr;

using kv::FieldDef;
using kv::FieldType;
using kv::MemTable;

namespace {

// Floor for ULTIMOAGGIORNAMENTO in PreparaElenco: a missing date, or one not after this date, is
// stored as this date.
const QDate kData2000(2000, 1, 1);

// The scale grows by 1024 until max/scale is at most INT_MAX/2; e.g. max 5,000,000,000 gives scale
// 1024, maximum 4,882,812, and position 2,500,000,000 shows as 2,441,406.
void imposta(QProgressBar* b, qint64 pos, qint64 max) {
    // Large byte counts are scaled into the bar's int range.
    int scala = 1;
    while (max / scala > INT_MAX / 2) scala *= 1024;
    // At least 1, so a zero or negative size still gives the bar a usable range.
    b->setMaximum(int(std::max<qint64>(1, max / scala)));
    // The position is clamped into 0..maximum, so an overshooting or negative count cannot leave
    // the bar's range.
    b->setValue(int(std::clamp<qint64>(pos / scala, 0, std::max<qint64>(1, max / scala))));
}

} // namespace

// The brand-list bar as a download target (kind 0).
class TWAggiornaBrenti::Barra : public DownloadTarget {
public:
    // Keeps the unscaled maximum itself, because the bar only holds the scaled one and setPosition
    // needs the original to scale against.
    explicit Barra(QProgressBar* b) : b_(b) {}
    // A new maximum also puts the bar back to zero.
    void setMaximum(qint64 m) override {
        max_ = m;
        imposta(b_, 0, m);
    }
    qint64 maximum() const override { return max_; }
    void setPosition(qint64 p) override { imposta(b_, p, max_); }
    void setShowText(bool show) override { b_->setTextVisible(show); }

private:
    QProgressBar* b_;
    qint64 max_ = 0;
};

// The AVANZAMENTO cell of a row shown in the grid (kind 1).
class TWAggiornaBrenti::Cella : public DownloadTarget {
public:
    // Holds the window by reference; the window owns it through cella_, so it lives no longer than
    // the window.
    explicit Cella(TWAggiornaBrenti& w) : w_(w) {}
    // The row is a record number of TLis; the column argument is ignored.
    void setCellPercent(int row, int, int percent) override {
        MemTable& t = *w_.TLis;
        // The current record is saved and restored so progress updates do not move the grid's
        // cursor; a negative bookmark means there was none to restore.
        const qint64 bm = t.bookmark();
        // A record number outside the table leaves everything untouched.
        if (!t.setRecNo(row)) return;
        t.edit();
        t.setValue(QStringLiteral("AVANZAMENTO"), std::clamp(percent, 0, 100));
        // The post passes through the table hooks: beforePost does nothing outside mode 2, and
        // afterPost recounts the totals in mode 0.
        t.post();
        if (bm >= 0) t.gotoBookmark(bm);
    }

private:
    TWAggiornaBrenti& w_;
};

TWAggiornaBrenti::TWAggiornaBrenti(QWidget* owner) : kv::FormDialog(owner) {
    setObjectName(QStringLiteral("WAggiornaBrenti"));
    setWindowTitle(QStringLiteral("Aggiornamento del listino"));
    // The window deletes itself when closed, and the destructor then clears the global pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 620);
    WAggiornaBrenti = this;

    TLis = std::make_unique<MemTable>(QStringLiteral("TLis"));
    TLis->setFields({FieldDef::str(QStringLiteral("INIZIALE"), 4), FieldDef::str(QStringLiteral("SIGLA"), 10),
                     FieldDef::of(QStringLiteral("ICO"), FieldType::Blob), FieldDef::str(QStringLiteral("DENOMINAZIONE"), 50),
                     FieldDef::of(QStringLiteral("ULTIMOAGGIORNAMENTO"), FieldType::Date),
                     FieldDef::str(QStringLiteral("SELEZIONATO"), 1),
                     FieldDef::of(QStringLiteral("DATADISPONIBILE"), FieldType::Date),
                     FieldDef::of(QStringLiteral("AVANZAMENTO"), FieldType::Integer),
                     FieldDef::str(QStringLiteral("ATTIVATO"), 1), FieldDef::str(QStringLiteral("ESITO"), 1),
                     FieldDef::str(QStringLiteral("SIGLAMET"), 20), FieldDef::str(QStringLiteral("SIGLAPROD"), 20)});
    // The hooks must be set before PreparaElenco appends rows, since beforePost fills INIZIALE and
    // resets the tick, progress and outcome of each row.
    TLis->beforePost = [this](MemTable& t) { TLisBeforePost(t); };
    TLis->afterPost = [this](MemTable& t) { TLisAfterPost(t); };

    // Order matters: the widgets must exist before the signals and the importer's bars are wired,
    // and FormCreate writes the empty-grid text into GView.
    creaComponenti();
    collegaComandi();
    collegaImportazione();
    FormCreate();
}

void TWAggiornaBrenti::collegaComandi() {
    connect(TTT, &QTimer::timeout, this, &TWAggiornaBrenti::TTTTimer);
    connect(Filtro1, &QCheckBox::clicked, this, &TWAggiornaBrenti::Filtro1Click);
    // Besides clicks, every toggle of the box (in code too) refreshes the empty-grid advice.
    connect(Filtro1, &QCheckBox::toggled, this, &TWAggiornaBrenti::AggiornaTestoVuoto);
    // Both check boxes share one handler: refilter and recount.
    connect(Filtro2, &QCheckBox::clicked, this, &TWAggiornaBrenti::Filtro1Click);
    connect(CBSigleMetel, &QCheckBox::clicked, this, &TWAggiornaBrenti::CBSigleMetelClick);
    CollegaComandi(this, [this] { Filtro3PropertiesButtonClick(); }, [this] { BAggiornaClick(); },
                   [this] { BInterrompiClick(); });
}

// The two download targets always exist, but the importer is built only with a data module and a
// connection; without it TTTTimer ends with code 401.
void TWAggiornaBrenti::collegaImportazione() {
    barraMarchi_ = std::make_unique<Barra>(PBMarchi);
    cella_ = std::make_unique<Cella>(*this);
    if (DMQuillon && DMQuillon->Connessione) {
        Importa = std::make_unique<kelvara::TImportaBrenti>(*DMQuillon, *DMQuillon->Connessione, CartellaBase());
        // The importer polls this to learn that Interrompi was pressed or a close was agreed.
        Importa->Annullato = [this] { return Annulla; };
        Importa->TargetMarchi = barraMarchi_.get();
        Importa->TargetGriglia = cella_.get();
        Importa->BarraMarchi = [this](qint64 p, qint64 m) { imposta(PBMarchi, p, m); };
        Importa->BarraSconti = [this](qint64 p, qint64 m) { imposta(PBSconti, p, m); };
        Importa->DidascaliaSconti = [this](const QString& s) { Label2->setText(s); };
        // The upload progress reuses the discount bar.
        Importa->BarraUpload = PBSconti;
    }
}

TWAggiornaBrenti::~TWAggiornaBrenti() {
    // Guarded so that a newer window registered in the global is not unregistered.
    if (WAggiornaBrenti == this) WAggiornaBrenti = nullptr;
    delete GView; // the view goes before the table it shows
    GView = nullptr;
}

QString TWAggiornaBrenti::CartellaBase() const {
    // The downloads folder: the edition's folder under the user's application data, the parent
    // of the temporary folder that the start-up sets.
    QString c;
    // absolutePath of the temporary folder yields the folder that contains it.
    if (DMQuillon && !DMQuillon->CartellaTemporanea.isEmpty()) c = QFileInfo(DMQuillon->CartellaTemporanea).absolutePath();
    // Fallback when the start-up set no temporary folder: the application data folder, then the
    // edition name followed by LIS.
    if (c.isEmpty() && DMQuillon) c = CartellaSpeciale(CSIDL_APPDATA) + u'/' + DMQuillon->Progetto + QStringLiteral("LIS");
    // Empty when there is no data module; otherwise the folder is created if missing.
    if (!c.isEmpty()) QDir().mkpath(c);
    return c;
}

// Also run again by Refresh1Click before FormShow.
void TWAggiornaBrenti::FormCreate() {
    PSconti->setVisible(false);
    AggiornaTestoVuoto();
    if (DMQuillon)
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
}

void TWAggiornaBrenti::FormShow() {
    // Stays false until TTTTimer has finished, whether the load succeeded or not.
    caricato_ = false;
    GruppoMarchi->setVisible(false);
    Annulla = false;
    // The next run prepares the discount tables again.
    if (Importa) {
        Importa->TMemSconti.close();
        Importa->TMemSconti2.close();
    }
    // Only Interrompi is shown, and it is disabled while the brand list loads.
    GestisciBottoni(false, false, true, false);
    Centra();
    // The load itself runs in TTTTimer once control is back in the event loop; the handler stops
    // the timer first, so it fires once per start.
    TTT->start();
}

QString TWAggiornaBrenti::TestoErroreAvvio() const {
    QString testo;
    // Codes: 201 and 202 are failed downloads of the first and second file, 301 a failed import,
    // and anything else (401) a failed load.
    if ((codiceAvvio_ == 201 || codiceAvvio_ == 202) && Importa) {
        // Both files lie on the same server; the code tells which one failed.
        const QString url = codiceAvvio_ == 201 ? DMQuillon->FAZIENDE1 : DMQuillon->FAZIENDE2;
        testo = Importa->download().lastUnreachable()
                    ? ServerNonRaggiungibile(DMQuillon->FAZIENDE1)
                    : QStringLiteral("Impossibile scaricare l'elenco dei marchi da ") + url + u'.';
    } else if (codiceAvvio_ == 301) {
        testo = QStringLiteral("Impossibile importare l'elenco dei marchi.");
    } else {
        testo = QStringLiteral("Impossibile caricare l'elenco dei marchi.");
    }
    // E.g. code 301 gives "Impossibile importare l'elenco dei marchi." then "\rCodice errore:
    // 301".
    return testo + u'\r' + QStringLiteral("Codice errore: %1").arg(codiceAvvio_);
}

void TWAggiornaBrenti::Centra() {
    // Uses the window's own screen, otherwise the primary one; with no screen the window is not
    // moved.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect r = s->geometry();
    move(r.width() / 2 - width() / 2, r.height() / 2 - height() / 2);
}

void TWAggiornaBrenti::GestisciBottoni(bool aggio_vis, bool aggio_ena, bool annu_vis, bool annu_ena) {
    BAggiorna->setVisible(aggio_vis);
    BAggiorna->setEnabled(aggio_ena);
    BInterrompi->setVisible(annu_vis);
    BInterrompi->setEnabled(annu_ena);
}

// A close is refused while inLavoro() reports work in progress.
bool TWAggiornaBrenti::FormCloseQuery() const { return !inLavoro(); }

void TWAggiornaBrenti::showEvent(QShowEvent* e) {
    kv::FormDialog::showEvent(e);
    // mostrata_ limits FormShow to the first show; a refresh calls FormShow directly instead.
    if (!mostrata_) {
        mostrata_ = true;
        FormShow();
    }
}

void TWAggiornaBrenti::closeWork() {
    // Removes the temporary downloads under CartellaBase when the window's work is closed.
    kelvara::EliminaTemporanei(CartellaBase(), DMQuillon ? DMQuillon->Amministrazione : QString());
}

void TWAggiornaBrenti::keyPressEvent(QKeyEvent* e) {
    // F10 in the search field runs the search, like its button.
    if (e->key() == Qt::Key_F10 && Filtro3->hasFocus()) {
        Filtro3PropertiesButtonClick();
        return;
    }
    kv::FormDialog::keyPressEvent(e);
}

void TWAggiornaBrenti::TTTTimer() {
    TTT->stop();
    Annulla = false;
    // Closing meanwhile stops the downloads of the brand list; a list not fetched whole is not
    // imported.
    Lavoro lavoro(*this);
    // Downloads started within this scope poll Annulla, so Interrompi or an agreed close stops
    // them.
    kv::HttpCancelScope interruzione([this] { return Annulla; });
    LTotSel->clear();
    GruppoMarchi->setVisible(true);
    // occupato_ makes BAggiornaClick ignore clicks while the brand list loads.
    occupato_ = true;
    codiceAvvio_ = 0;
    if (!DMQuillon || !DMQuillon->Connessione || !Importa) {
        codiceAvvio_ = 401;
    } else {
        kv::SqlDatabase& db = *DMQuillon->Connessione;
        const QString aziende = QStringLiteral("AZIENDE") + DMQuillon->Progetto;
        QVariant max;
        int righe = 0;
        // The table name is checked before it is put into the SQL text; if it is invalid, the
        // query fails or returns no rows, the refresh is skipped, but the list is still built
        // below.
        if (kelvara::NomeTabellaValido(aziende) &&
            LeggiValoreSQL(QStringLiteral("Select max(QUANDO) as MAXQUANDO from ") + aziende, db,
                           QStringLiteral("MAXQUANDO"), this, max, righe) &&
            righe > 0) {
            const QDate quando = max.toDate(); // empty: the zero date
            // The brand files are fetched and imported only when the latest QUANDO is empty or
            // earlier than the importer's today, so a refresh already made today is not repeated.
            if (!quando.isValid() || Importa->oggi() > quando) {
                QString nf1, nf2;
                Importa->GetFilesAziendeBrenti(nf1, nf2);
                if (nf1 == QLatin1String("ERR")) codiceAvvio_ = 201;
                // If both downloads fail, the later check wins and the code is 202.
                if (nf2 == QLatin1String("ERR")) codiceAvvio_ = 202;
                // The import runs only when both files were downloaded.
                if (codiceAvvio_ == 0 && !Importa->ImportaAziendeBrenti(nf1, nf2)) codiceAvvio_ = 301;
                // Downloaded files are deleted whether or not the import worked; the ERR markers
                // are not file names and are skipped.
                for (const QString& f : {nf1, nf2})
                    if (f != QLatin1String("ERR")) QFile::remove(f);
            }
        }
        // Runs even when no refresh was needed, so the list comes from the table as it stands.
        if (codiceAvvio_ == 0 && !PreparaElenco()) codiceAvvio_ = 401;
    }
    GruppoMarchi->setVisible(false);
    if (codiceAvvio_ == 0) ContaTotali();
    else {
        // The list stays closed: the grid says why, with the code after the text.
        TLis->close();
        modo_ = 0;
    }
    // Called after codiceAvvio_ is final, so the grid shows the error text when the load failed.
    AggiornaTestoVuoto();
    PSconti->setVisible(false);
    PTotSel->repaint();
    occupato_ = false;
    caricato_ = true;
}

bool TWAggiornaBrenti::PreparaElenco() {
    MemTable& t = *TLis;
    try {
        t.close();
        // Mode 2 while loading: beforePost fills each row's INIZIALE and resets tick, progress and
        // outcome, and afterPost skips the per-row recount that mode 0 would run.
        modo_ = 2;
        // With mode 2 the filter condition is empty, so every appended row stays visible.
        TLisFilterRecord();
        t.disableControls();
        t.open();
        const QString ed = DMQuillon->Progetto;
        const QString aziende = QStringLiteral("AZIENDE") + ed;
        if (!kelvara::NomeTabellaValido(aziende)) throw std::runtime_error("edizione");
        // The left join makes PRESENTE non-empty only for brands the user already has in ELENCOLIS
        // under group LISTINO_ plus the edition; those rows get ATTIVATO = 'S'.
        kv::SqlQuery q(*DMQuillon->Connessione,
                       QStringLiteral("Select A.*, L.SIGLA as PRESENTE, L.ULTIMOAGGIORNAMENTO as ULTAGGFATTO from ") +
                           aziende + QStringLiteral(" A left join ELENCOLIS L on A.SIGLA1=L.SIGLA and L.GRUPPO=:G"));
        q.bindValue(QStringLiteral("G"), QStringLiteral("LISTINO_") + ed);
        if (!q.open()) throw std::runtime_error(q.lastError().toStdString());
        for (bool r = q.first(); r && !q.eof(); r = q.next()) {
            t.append();
            t.setValue(QStringLiteral("SIGLA"), q.text(QStringLiteral("SIGLA1")));
            t.setValue(QStringLiteral("DENOMINAZIONE"), q.text(QStringLiteral("RAGSOC")));
            t.setValue(QStringLiteral("DATADISPONIBILE"), q.date(QStringLiteral("ULTDATADISP")));
            QDate u = q.date(QStringLiteral("ULTAGGFATTO"));
            if (!u.isValid() || u <= kData2000) u = kData2000;
            t.setValue(QStringLiteral("ULTIMOAGGIORNAMENTO"), u);
            t.setValue(QStringLiteral("SIGLAMET"), q.text(QStringLiteral("SIGLA2")));
            t.setValue(QStringLiteral("SIGLAPROD"), q.text(QStringLiteral("SIGLA3")));
            t.setValue(QStringLiteral("ATTIVATO"),
                       q.text(QStringLiteral("PRESENTE")).isEmpty() ? QStringLiteral("N") : QStringLiteral("S"));
            t.post();
        }
        if (q.isError()) throw std::runtime_error(q.lastError().toStdString());
        // Back to mode 0 before refiltering, so the check boxes and the search text apply again.
        modo_ = 0;
        colonneRun(false);
        // Aggiorna is shown but disabled; ContaTotali enables it once a row is ticked.
        GestisciBottoni(true, false, false, false);
        // By name within the initial-letter groups, so that each group is one run of rows.
        t.sortBy({QStringLiteral("INIZIALE"), QStringLiteral("DENOMINAZIONE")});
        TLisFilterRecord();
        t.first();
        t.enableControls();
        return true;
    } catch (...) {
        modo_ = 0;
        t.enableControls();
        return false;
    }
}

void TWAggiornaBrenti::TLisBeforePost(MemTable& t) {
    // Only the loading pass writes these fields, so later edits such as Spunta or a progress cell
    // keep the tick and the outcome.
    if (modo_ != 2) return;
    t.setValue(QStringLiteral("INIZIALE"), kelvara::GruppoIniziale(t.text(QStringLiteral("DENOMINAZIONE")).trimmed().toUpper()));
    t.setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("N"));
    t.setValue(QStringLiteral("AVANZAMENTO"), 0);
    t.setValue(QStringLiteral("ESITO"), QString());
}

void TWAggiornaBrenti::TLisAfterPost(MemTable&) {
    // In mode 0 each posted row, for instance one ticked through Spunta, refreshes the counts at
    // once.
    if (modo_ == 0) ContaTotali();
}

void TWAggiornaBrenti::TLisFilterRecord() {
    QString cond;
    // Mode 3 shows the ticked rows and those that failed; mode 0 uses the filters; any other mode
    // has no condition, so every row shows.
    if (modo_ == 3) {
        cond = QStringLiteral("SELEZIONATO = 'S' OR ESITO = 'N'");
    } else if (modo_ == 0) {
        cond = condizioniFiltro(nullptr);
    }
    try {
        TLis->setFilter(cond);
    } catch (...) {
        TLis->clearFilter();
    }
}

// Two forms of one filter: with no list, a table filter searching DENOMINAZIONE, SIGLA and
// SIGLAMET; with a list, an SQL condition with bound parameters over DENOMINAZIONE and SIGLA only.
QString TWAggiornaBrenti::condizioniFiltro(QVariantList* valori) const {
    QStringList parti;
    // For the counts the condition always starts with a non-empty SIGLA, so it is never empty and
    // ContaTotali can append "AND SELEZIONATO = 'S'" after the WHERE.
    if (valori) parti << QStringLiteral("coalesce(SIGLA, '') <> ''");
    if (Filtro1->isChecked()) parti << QStringLiteral("ATTIVATO = 'S'");
    if (Filtro2->isChecked()) parti << QStringLiteral("DATADISPONIBILE > ULTIMOAGGIORNAMENTO");
    if (!Filtro3->text().isEmpty()) {
        if (!valori) {
            parti << kelvara::CondizioneTestoCercato(Filtro3->text(), {"DENOMINAZIONE", "SIGLA", "SIGLAMET"});
        } else {
            // E.g. the search text " abc " becomes "%ABC%", added twice to fill :P0 and :P1.
            const QString modello = u'%' + Filtro3->text().trimmed().toUpper() + u'%';
            parti << QStringLiteral("(upper(DENOMINAZIONE) like :P0 OR upper(SIGLA) like :P1)");
            *valori << modello << modello;
        }
    }
    return parti.join(QStringLiteral(" AND "));
}

int TWAggiornaBrenti::conta(const QString& condizioni, const QVariantList& valori) {
    // The query runs over TLis as table DATASET with every parameter typed as text; the count is
    // read back from campi, and a failed query counts as 0.
    QVariantList campi{QStringLiteral("TTT")};
    QVariantList tipi;
    for (int i = 0; i < valori.size(); ++i) tipi << int(TipoTesto);
    if (!EseguiTxQuery(*TLis, QStringLiteral("select count(*) as TTT from DATASET where ") + condizioni, valori, tipi, &campi))
        return 0;
    return campi.value(0).toInt();
}

void TWAggiornaBrenti::ContaTotali() {
    // With no list loaded the counts label is simply emptied.
    if (!TLis->isOpen()) {
        LTotSel->clear();
        return;
    }
    QVariantList valori;
    const QString base = condizioniFiltro(&valori);
    // The counts look at every row, not only those the filter shows.
    const QString filtro = TLis->filter();
    TLis->disableControls();
    try {
        TLis->clearFilter();
    } catch (...) {
    }
    // Restores the filter, returns to the saved row if it still exists and re-enables the controls
    // at scope end, even if a count throws.
    struct Ripristina {
        MemTable& t;
        QString f;
        qint64 bm;
        ~Ripristina() {
            try {
                t.setFilter(f);
            } catch (...) {
            }
            if (bm >= 0 && t.rowOfBookmark(bm) >= 0) t.gotoBookmark(bm);
            t.enableControls();
        }
    } ripristina{*TLis, filtro, TLis->bookmark()};
    const int avideo = conta(base, valori);
    // Activated brands are counted over all rows, ignoring the filter and the search.
    const int attivati = conta(QStringLiteral("ATTIVATO = 'S'"), {});
    const QString baseSel = base + QStringLiteral(" AND SELEZIONATO = 'S'");
    const int selezionati = conta(baseSel, valori);
    QString testo = QStringLiteral(" A video: %1").arg(avideo) + QStringLiteral("  - Attivati/Gestiti: %1").arg(attivati) +
                    QStringLiteral("  -  Selezionati: %1").arg(selezionati);
    // Aggiorna is enabled only while it is shown and at least one row matching the filter is
    // ticked.
    BAggiorna->setEnabled(!BAggiorna->isHidden() && selezionati > 0);
    // The new brands are counted only when something is ticked and "only activated" is off, since
    // with it on every row counted is activated; e.g. " A video: 12  - Attivati/Gestiti: 5  -
    // Selezionati: 3  di cui nuovi: 1".
    if (selezionati >= 1 && !Filtro1->isChecked())
        testo += QStringLiteral("  di cui nuovi: %1").arg(conta(baseSel + QStringLiteral(" AND ATTIVATO = 'N'"), valori));
    LTotSel->setText(testo);
}

// The advice to untick "only activated lists" is given only while that box is ticked (it follows
// the box however it changes); the box's caption is the one the user reads. While the list could
// not be loaded the grid says why instead.
void TWAggiornaBrenti::AggiornaTestoVuoto() {
    // A failed load takes precedence over the normal advice.
    if (codiceAvvio_ != 0) {
        GView->setEmptyText(TestoErroreAvvio());
        return;
    }
    QString testo = QStringLiteral("Nessun listino da aggiornare.");
    if (Filtro1->isChecked())
        testo += u'\r' + QStringLiteral("Togli la spunta su \"") + kv::didascalia(*Filtro1) +
                 QStringLiteral("\" per gestirne di nuovi.");
    GView->setEmptyText(testo);
}

void TWAggiornaBrenti::Filtro1Click() {
    // Ignored while the list is closed or not in mode 0, so filter clicks during a load or update
    // do nothing.
    if (!TLis->isOpen() || modo_ != 0) return;
    AggiornaTestoVuoto();
    TLisFilterRecord();
    ContaTotali();
}

void TWAggiornaBrenti::Filtro3PropertiesButtonClick() { Filtro1Click(); }

void TWAggiornaBrenti::CBSigleMetelClick() {
    // Switches the SIGLAVISTA column between codes, and its width is set again to 65.
    sigleMetel_ = CBSigleMetel->isChecked();
    impostaColonnaSigla();
    if (kv::GridColumn* c = GView->columnByFieldName(QStringLiteral("SIGLAVISTA"))) kv::widths::apply(*GView, c, 65);
}

void TWAggiornaBrenti::Selezionatutto1Click(int tag) {
    // The tag is passed unchanged to SelezionaRigheGriglia; the counts follow the new ticks.
    if (modo_ != 0 || !TLis->isOpen()) return;
    kelvara::SelezionaRigheGriglia(*TLis, tag, GView, QStringLiteral("SIGLA"));
    ContaTotali();
}

void TWAggiornaBrenti::Refresh1Click() {
    // Refused while the window would refuse to close; otherwise it repeats creation and first
    // show, which restarts the timer and reloads the list.
    if (!FormCloseQuery()) return;
    FormCreate();
    FormShow();
}

void TWAggiornaBrenti::Stampaelenco1Click() { kv::showGridPrintPreview(*GView, QStringLiteral("Elenco marchi"), this); }

void TWAggiornaBrenti::BAggiornaClick() {
    // Ignored while loading, outside mode 0 or with no list.
    if (modo_ != 0 || occupato_ || !TLis->isOpen()) return;
    Aggiorna();
}

void TWAggiornaBrenti::BInterrompiClick() { Annulla = true; }

bool TWAggiornaBrenti::Spunta(const QString& sigla, bool on) {
    // False when the list is closed or no row has the code; the post then recounts through
    // afterPost in mode 0.
    if (!TLis->isOpen() || !TLis->locate(QStringLiteral("SIGLA"), sigla)) return false;
    TLis->edit();
    TLis->setValue(QStringLiteral("SELEZIONATO"), on ? QStringLiteral("S") : QStringLiteral("N"));
    TLis->post();
    return true;
}

QStringList TWAggiornaBrenti::SigleVisibili() const {
    QStringList s;
    if (!TLis->isOpen()) return s;
    const int f = TLis->fieldIndex(QStringLiteral("SIGLA"));
    // Goes through recordCount and valueAt by position, in the table's current order.
    for (int i = 0; i < TLis->recordCount(); ++i) s << TLis->valueAt(i, f).toString();
    return s;
}

QString TWAggiornaBrenti::Esito(const QString& sigla) const {
    const int fs = TLis->fieldIndex(QStringLiteral("SIGLA"));
    const int fe = TLis->fieldIndex(QStringLiteral("ESITO"));
    // Unlike SigleVisibili, walks the stored rows (storedRowCount, storedValue); empty when no row
    // has the code.
    for (int i = 0; i < TLis->storedRowCount(); ++i)
        if (TLis->storedValue(i, fs).toString() == sigla) return TLis->storedValue(i, fe).toString();
    return {};
}

QString TWAggiornaBrenti::TestoSigla(int riga) const {
    // Maps the table row to its row in the grouped view, so the text is what the grid shows (codes
    // or Metel codes); empty if the row or the column is not found.
    const int col = gruppi_->columnOf(QStringLiteral("SIGLAVISTA"));
    const int r = gruppi_->rowOfSource(riga);
    return col < 0 || r < 0 ? QString() : gruppi_->displayText(r, col);
}

QString TWAggiornaBrenti::TestoVuoto() const { return GView->emptyText(); }

void TWAggiornaBrenti::colonneRun(bool visibili) {
    // Shows or hides the progress and outcome columns together; a missing column is skipped.
    for (const char* c : {"AVANZAMENTO", "ESITO"})
        if (kv::GridColumn* col = GView->columnByFieldName(QLatin1String(c))) col->setVisible(visibili);
}
