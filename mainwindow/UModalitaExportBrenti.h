#pragma once
// The dialog of the wholesaler export: destination folder, layout (the edition's own or Metel)
// and the coding of the chosen layout. The export creates it, shows it modally (ShowModal),
// reads Cartella(), Tracciato1() and Codifica(), and frees it.
//
// The browse button checks the chosen folder: a special folder of the user or the system, or a
// text shorter than 4 characters, disables "Procedi" and shows the text in red; a folder that
// exists and is not empty is accepted after a warning (the export empties it). A folder typed
// into the edit is taken as typed.
#include <QDialog>
#include <QGroupBox>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// A group box of radio items, one of them chosen (ItemIndex, -1 when none).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    QRadioButton* AddItem(const QString& caption);
    QRadioButton* Item(int index) const;
    int ItemCount() const;
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    QButtonGroup* gruppo_ = nullptr;
};

class TWModalitaExportBrenti : public QDialog {
    Q_OBJECT
public:
    explicit TWModalitaExportBrenti(QWidget* owner = nullptr);
    ~TWModalitaExportBrenti() override;

    // Answers the dialog instead of the modal loop when set (tests): gets the dialog, made and
    // set up, and returns kv::mrOk or kv::mrCancel.
    static std::function<int(TWModalitaExportBrenti&)> RispostaModale;

    // --- components ---
    QLabel* Label1 = nullptr;
    QLineEdit* edCartella = nullptr;
    QToolButton* edCartellaButton = nullptr;
    QRadioButton* RBTracciato1 = nullptr;
    QRadioButton* RBTracciato2 = nullptr;
    TRadioGroup* GBCodifica1 = nullptr;
    TRadioGroup* GBCodifica2 = nullptr;
    QPushButton* BAnnulla = nullptr;
    QPushButton* BProcedi = nullptr;

    // --- what the export reads ---
    // The destination folder as the edit holds it.
    QString Cartella() const;
    // True for the edition's own layout, false for the Metel layout.
    bool Tracciato1() const;
    // The chosen item (0 the edition's coding, 1 Metel) of the chosen layout's coding group.
    int Codifica() const;

    // Shows the dialog modally (or asks RispostaModale): kv::mrOk or kv::mrCancel.
    int ShowModal();

    // --- handlers ---
    void FormCreate();
    void RBTracciato1Click();
    void edCartellaPropertiesButtonClick();
    // True when the folder text may receive the export.
    static bool CartellaAmmessa(const QString& cartella);
};

// The dialog while the export shows it, or none.
extern TWModalitaExportBrenti* WModalitaExportBrenti;
