#pragma once
// The discount sheets window ("Schede sconto"): one tab per sheet ("DEFAULT" first, the others
// in name order, the sheets made on the fly left out), each with a check box that switches the
// sheet on or off for the selection page; the last tab makes a new sheet. The rule editor of
// the active tab fills the rest of the window. The toolbar writes a sheet of one group into a
// workbook and reads one back.
//
// The same window serves a sheet made on the fly (PerformOnShow false): shown modally on that
// sheet alone, inside the editor's own transaction; closing it asks whether to keep the sheet.
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TFramePersonalizzaSconti;

namespace kelvara {
class TSelezioneSchede;
}
namespace kv {
class MemTable;
}

class TWSchedeSconto : public QWidget {
    Q_OBJECT
public:
    explicit TWSchedeSconto(QWidget* AOwner = nullptr);
    ~TWSchedeSconto() override;

    // The selection tables whose TMemSchedeAttive the check boxes mirror (set by whoever owns
    // them; without them the boxes do nothing).
    static kelvara::TSelezioneSchede* Selezione;
    // Opens a document with the system's program for it (tests replace it).
    static std::function<void(const QString& path)> ApriDocumento;

    bool PerformOnShow = true;
    TFramePersonalizzaSconti* FFF = nullptr;
    int Tag = 0;
    // The answer of the window when it closed: mrYes or mrNo (kv::ModalResult).
    int ModalResult = 0;

    // --- components ---
    QWidget* Pmenu = nullptr;
    QWidget* BarraMenu = nullptr;
    QToolButton* B1 = nullptr;
    QToolButton* B2 = nullptr;
    QTabWidget* PaginaPrinc = nullptr;
    QWidget* AdvOfficePage1 = nullptr; // the new-sheet tab
    QComboBox* ChiediTipo2 = nullptr;
    QLineEdit* ChiediTipo3 = nullptr;

    // --- operations ---
    bool CreaLinguetta(const QString& nome, bool silente);
    QString Chiedi(int cosa);
    // Index of the tab of a sheet, -1 when none.
    int IndiceLinguetta(const QString& nome) const;
    // Names of the sheet tabs in order (hidden ones too).
    QStringList Linguette() const;
    QCheckBox* CasellaLinguetta(const QString& nome) const;
    void NascondiLinguettaAttiva();
    void AttivaPrimaLinguetta();
    // Removes a sheet's tab (and its editor, when it is the active one).
    void RimuoviLinguetta(const QString& nome);
    // Shows the window modally and answers its modal result once it has closed.
    int ShowModal();

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void PaginaPrincChange();
    void PaginaPrincTabClick(int index);
    void PaginaPrincTabCheckBoxClick(const QString& nome, bool checked);
    void PmenuResize();
    void BarraMenuResize();
    void B1Click();
    void B2Click();

signals:
    // Sent once the window has closed (it is freed afterwards).
    void Chiusa();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the window, as it closes a dialog (an open cell editor takes it first).
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void correnteCambiata(int index);
    void liberaEditor(int modo);
    QString nomeDiPagina(const QWidget* page) const;

    bool mostrata_ = false;
    bool chiusa_ = false;
    bool cambiando_ = false;
    int ultimoIndice_ = -1;
};

// The one open window, or none.
extern TWSchedeSconto* WSchedeSconto;

// Installs the window of the sheets made on the fly into the data layer (done once when this
// unit is loaded; calling it again is harmless).
void InstallaFinestraSchedaAlVolo();
