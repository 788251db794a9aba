/*
 * Implements the wholesaler export's options dialog and the radio-group box it uses. TRadioGroup
 * keeps its items in an exclusive QButtonGroup whose ids follow the order of AddItem, so ItemIndex
 * and SetItemIndex work by position. The constructor lays out the folder row, two layout columns
 * each with its own coding group, and the buttons, then calls FormCreate to fill in the project's
 * name, the default choices and a proposed folder on the desktop. The browse button runs the
 * folder check that enables or disables "Procedi". ShowModal goes through the RispostaModale hook
 * when one is set, otherwise through the dialog's own modal loop.
 */
#include "mainwindow/UModalitaExportBrenti.h"
#include "platform/gui/WindowFrame.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "mainwindow/UMainListiniGrafica.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Cleared by the destructor only while it still points at the dialog being destroyed.
TWModalitaExportBrenti* WModalitaExportBrenti = nullptr;
std::function<int(TWModalitaExportBrenti&)> TWModalitaExportBrenti::RispostaModale;

// --- TRadioGroup ------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), gruppo_(new QButtonGroup(this)) {
    // The layout belongs to the group box; AddItem reaches it through layout().
    new QVBoxLayout(this);
    gruppo_->setExclusive(true);
}

QRadioButton* TRadioGroup::AddItem(const QString& caption) {
    auto* r = new QRadioButton(caption, this);
    // ItemCount is read before the button joins the group, so the first item gets id 0 and a name
    // such as "GBCodifica1_0", the second id 1.
    r->setObjectName(objectName() + QStringLiteral("_") + QString::number(ItemCount()));
    gruppo_->addButton(r, ItemCount());
    layout()->addWidget(r);
    return r;
}

// Null for an index never added.
QRadioButton* TRadioGroup::Item(int index) const { return qobject_cast<QRadioButton*>(gruppo_->button(index)); }

int TRadioGroup::ItemCount() const { return static_cast<int>(gruppo_->buttons().size()); }

// QButtonGroup's checkedId: -1 while no item is checked.
int TRadioGroup::ItemIndex() const { return gruppo_->checkedId(); }

// An index with no item is ignored and the current choice stays.
void TRadioGroup::SetItemIndex(int index) {
    if (QRadioButton* r = Item(index)) r->setChecked(true);
}

// --- TWModalitaExportBrenti -------------------------------------------------------------------

namespace {
// Falls back to ProgettoAvvio while no data module exists.
QString progetto() { return DMQuillon ? DMQuillon->Progetto : ProgettoAvvio; }
QString traVirgolette(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }
} // namespace

TWModalitaExportBrenti::TWModalitaExportBrenti(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("WModalitaExportBrenti"));
    setWindowTitle(QStringLiteral("Modalità di esportazione listini"));
    setFixedSize(558, 229);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);

    auto* riga = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("CARTELLA DI DESTINAZIONE: "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edCartella = new QLineEdit(this);
    edCartella->setObjectName(QStringLiteral("edCartella"));
    edCartellaButton = new QToolButton(this);
    edCartellaButton->setObjectName(QStringLiteral("edCartellaButton"));
    edCartellaButton->setFixedWidth(30);
    edCartellaButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    riga->addWidget(Label1);
    riga->addWidget(edCartella, 1);
    riga->addWidget(edCartellaButton);
    root->addLayout(riga);

    auto* tracciati = new QHBoxLayout;
    // Makes one layout column: a radio button tagged 1 or 2 above a coding group whose items are,
    // in order, the edition's coding (index 0, renamed in FormCreate) and the Metel coding (index
    // 1).
    auto colonna = [&](QRadioButton*& rb, const char* nomeRb, int tag, TRadioGroup*& gb, const char* nomeGb) {
        auto* v = new QVBoxLayout;
        rb = new QRadioButton(this);
        rb->setObjectName(QLatin1String(nomeRb));
        rb->setProperty("tag", tag);
        gb = new TRadioGroup(this);
        gb->setObjectName(QLatin1String(nomeGb));
        gb->AddItem(QStringLiteral("CODIFICA"));
        gb->AddItem(QStringLiteral("CODIFICA METEL"));
        v->addWidget(rb);
        v->addWidget(gb);
        tracciati->addLayout(v, 1);
    };
    // RBTracciato1 and RBTracciato2 are both direct children of the dialog, so Qt's automatic
    // exclusivity lets only one be checked; the coding items live in their own group boxes and do
    // not interfere.
    colonna(RBTracciato1, "RBTracciato1", 1, GBCodifica1, "GBCodifica1");
    colonna(RBTracciato2, "RBTracciato2", 2, GBCodifica2, "GBCodifica2");
    // RBTracciato1 gets its text in FormCreate, where the project name is known.
    RBTracciato2->setText(QStringLiteral("TRACCIATO METEL"));
    root->addLayout(tracciati, 1);

    auto* barra = new QHBoxLayout;
    BAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    BAnnulla->setObjectName(QStringLiteral("BAnnulla"));
    BProcedi = new QPushButton(QStringLiteral("Procedi"), this);
    BProcedi->setObjectName(QStringLiteral("BProcedi"));
    // Enter proceeds; Annulla is kept from becoming the default when it has focus.
    BProcedi->setDefault(true);
    BAnnulla->setAutoDefault(false);
    barra->addWidget(BAnnulla);
    barra->addStretch(1);
    barra->addWidget(BProcedi);
    root->addLayout(barra);

    connect(BAnnulla, &QPushButton::clicked, this, [this] { done(kv::mrCancel); });
    connect(BProcedi, &QPushButton::clicked, this, [this] { done(kv::mrOk); });
    // Both radios run the same handler, which reads both states, so either click updates both
    // groups.
    connect(RBTracciato1, &QRadioButton::clicked, this, [this] { RBTracciato1Click(); });
    connect(RBTracciato2, &QRadioButton::clicked, this, [this] { RBTracciato1Click(); });
    connect(edCartellaButton, &QToolButton::clicked, this, [this] { edCartellaPropertiesButtonClick(); });

    kv::centraSulloSchermo(*this);
    // Runs after every widget exists, since it sets texts and states on all of them.
    FormCreate();
}

TWModalitaExportBrenti::~TWModalitaExportBrenti() {
    if (WModalitaExportBrenti == this) WModalitaExportBrenti = nullptr;
}

void TWModalitaExportBrenti::FormCreate() {
    ApplicaGrafica(this);
    const QString p = progetto();
    RBTracciato1->setText(QStringLiteral("TRACCIATO ") + traVirgolette(p));
    // With project "ABC" the captions become TRACCIATO "ABC" and CODIFICA "ABC".
    for (TRadioGroup* g : {GBCodifica1, GBCodifica2}) g->Item(0)->setText(QStringLiteral("CODIFICA ") + traVirgolette(p));
    RBTracciato1->setChecked(true);
    // Called by hand because setChecked does not emit clicked, so the groups would otherwise keep
    // their initial enabled state.
    RBTracciato1Click();
    GBCodifica1->SetItemIndex(0);
    GBCodifica2->SetItemIndex(0);
    // Proposes the user's desktop folder plus "/EXPORT_" and the project name, for example
    // <desktop>/EXPORT_ABC.
    edCartella->setText(CartellaSpeciale(CSIDL_DESKTOP) + QStringLiteral("/EXPORT_") + p);
}

void TWModalitaExportBrenti::RBTracciato1Click() {
    GBCodifica1->setEnabled(RBTracciato1->isChecked());
    GBCodifica2->setEnabled(RBTracciato2->isChecked());
}

bool TWModalitaExportBrenti::CartellaAmmessa(const QString& cartella) { return CartellaEsportazioneAmmessa(cartella); }

void TWModalitaExportBrenti::edCartellaPropertiesButtonClick() {
    // The folder proposed is made first (the export makes it anyway), so that the chooser opens
    // in it and can choose it; a folder that may not be an export's is not made.
    const QString proposta = QDir::cleanPath(edCartella->text().trimmed());
    // Only an absolute path that does not exist yet and passes CartellaAmmessa is created;
    // relative or refused text is passed to the chooser unchanged.
    if (!proposta.isEmpty() && QDir::isAbsolutePath(proposta) && !QFileInfo::exists(proposta) &&
        CartellaAmmessa(proposta))
        QDir().mkpath(proposta);
    const QString scelta = kv::chooseFolder(QStringLiteral("Cartella di destinazione"), proposta);
    // An empty result means the chooser was cancelled, and the edit keeps its text.
    if (!scelta.isEmpty()) edCartella->setText(QDir::cleanPath(scelta));

    // The check reads the edit after the chooser, so a path typed by hand is judged too, but only
    // when the browse button is pressed.
    const QString cartella = edCartella->text();
    QPalette pal = palette(); // the window's own colours: the normal text colour
    if (!CartellaAmmessa(cartella)) {
        BProcedi->setEnabled(false);
        pal.setColor(QPalette::Text, Qt::red);
        edCartella->setPalette(pal);
        return;
    }
    BProcedi->setEnabled(true);
    // A refused folder is drawn in red; an accepted one goes back to the window's normal text
    // colour.
    pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    edCartella->setPalette(pal);

    const QFileInfo fi(cartella);
    // A non-empty folder, counting hidden and system entries, only draws a warning; "Procedi"
    // stays enabled.
    if (fi.isDir() &&
        !QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        kv::MessageDlg(QStringLiteral("La cartella selezionata NON è vuota.\rIl software ne eseguirà la "
                                      "cancellazione.\rSe non si è certi, si consiglia di selezionare una nuova "
                                      "cartella."),
                       kv::MsgType::Warning, kv::mbOK);
}

QString TWModalitaExportBrenti::Cartella() const { return edCartella->text(); }

bool TWModalitaExportBrenti::Tracciato1() const { return RBTracciato1->isChecked(); }

int TWModalitaExportBrenti::Codifica() const {
    // Reads only the group of the chosen layout; the other group's choice is ignored.
    return (Tracciato1() ? GBCodifica1 : GBCodifica2)->ItemIndex();
}

int TWModalitaExportBrenti::ShowModal() {
    if (RispostaModale) return RispostaModale(*this);
    // Any result other than kv::mrOk, such as closing from the title bar, is returned as
    // kv::mrCancel.
    return exec() == kv::mrOk ? kv::mrOk : kv::mrCancel;
}
