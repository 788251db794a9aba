/*
 * Builds the about window in its constructor: one tab with the logo, the maker's label and the
 * credits, above a panel holding the close button, and the label shows the legal notice read from
 * the running executable. FormShow runs on each show that the program asks for. It applies the
 * stored look and loads AboutLogo.tif and Credits.rtf from the program folder. GoFunction is the
 * command entry: a look set while the window is hidden is kept in Stile until the next show.
 * Clicking the label opens the site that SitoProduttore checks.
 */
#include "about/waboutbrenti.h"

#include "about/RtfTesto.h"
#include "about/info.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Theme.h"
#include "platform/gui/WindowFrame.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kLarghezza = 524;
constexpr int kAltezza = 522;
// The margin also limits the logo width in FormShow.
constexpr int kMargine = 6;

// The logo, the credits and OTHERCFG.TXT are read from this folder.
QString cartellaProgramma() { return QCoreApplication::applicationDirPath(); }

// The style index of a look's name; -1 for a name without one (compared exactly).
int indiceDelloStile(const QString& nome) {
    // Several names share one index, and a name missing from the table leaves the current index as
    // it was.
    static const struct {
        const char* nome;
        int indice;
    } tabella[] = {
        {"Whidbey", 10},         {"Office2003Blue", 17},   {"Office2003Olive", 5},  {"Office2003Silver", 18},
        {"Office2007Luna", 8},   {"Office2007Obsidian", 9}, {"Office2007Silver", 18}, {"Office2010Blue", 17},
        {"Office2010Black", 19}, {"Office2010Silver", 18},
    };
    for (const auto& r : tabella)
        if (nome == QLatin1String(r.nome)) return r.indice;
    return -1;
}

} // namespace

// --- the maker's label ---

TRxLabel::TRxLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TRxLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) premuto_ = true;
    QLabel::mousePressEvent(e);
}

void TRxLabel::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs a left press and a left release inside the label; releasing outside cancels
    // it.
    const bool click = premuto_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared on every release, whatever the button.
    premuto_ = false;
    QLabel::mouseReleaseEvent(e);
    if (click) emit clicked();
}

// --- the window ---

TFAbout::TFAbout(QWidget* AOwner)
    : TFAbsAbout(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("Circa ..."));
    setFixedSize(kLarghezza, kAltezza);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Produttore = new QWidget(PageControl1);
    Produttore->setObjectName(QStringLiteral("Produttore"));
    PageControl1->addTab(Produttore, QStringLiteral("Produttore"));
    layout->addWidget(PageControl1, 1);

    auto* pagina = new QVBoxLayout(Produttore);
    pagina->setContentsMargins(kMargine, kMargine, kMargine, kMargine);
    Image1 = new QLabel(Produttore);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A zero size keeps the empty picture from taking room until FormShow sets a picture.
    Image1->setFixedSize(0, 0);  // no picture yet
    pagina->addWidget(Image1, 0, Qt::AlignHCenter);

    RxLabel1 = new TRxLabel(Produttore);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->setAlignment(Qt::AlignCenter);
    RxLabel1->setWordWrap(true);
    pagina->addWidget(RxLabel1);
    connect(RxLabel1, &TRxLabel::clicked, this, &TFAbout::RxLabel1Click);

    RichEdit2 = new QTextEdit(Produttore);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setReadOnly(true);
    RichEdit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stays when Credits.rtf cannot be opened.
    RichEdit2->setPlainText(QStringLiteral("File CREDITS assente o cancellato dall'utente."));
    pagina->addWidget(RichEdit2, 1);

    Panel1 = new kv::Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setCaptionVisible(false);
    auto* fondo = new QHBoxLayout(Panel1->body());
    fondo->setContentsMargins(kMargine, kMargine, kMargine, kMargine);
    fondo->addStretch(1);
    BChiudi = new QPushButton(QStringLiteral("Chiudi"), Panel1->body());
    BChiudi->setObjectName(QStringLiteral("BChiudi"));
    BChiudi->setDefault(true);
    fondo->addWidget(BChiudi);
    layout->addWidget(Panel1);
    // Gives the same result as reject, so every way of closing answers kv::mrCancel.
    connect(BChiudi, &QPushButton::clicked, this, [this] { done(kv::mrCancel); });

    // The legal notice of the running executable (the host's inside a host library).
    AppVerInfo1 = new TEPInfoExe(this);
    AppVerInfo1->setObjectName(QStringLiteral("AppVerInfo1"));
    AppVerInfo1->SetLangId(QStringLiteral("0410"));
    AppVerInfo1->SetExeName(QCoreApplication::applicationFilePath());
    // The result is ignored: without a version block the label's text stays empty.
    AppVerInfo1->Execute();
    RxLabel1->setText(AppVerInfo1->LegalCopyright());
    kv::centraSulloSchermo(*this);
}

TFAbout::~TFAbout() = default;

QVariant TFAbout::GoFunction(const QString& NameFunction, const QVariant& a) {
    // Commands are matched after upper-casing, so "showModal" also works.
    const QString comando = NameFunction.toUpper();
    // exec blocks until the window closes and answers the code given to done.
    if (comando == QLatin1String("SHOWMODAL")) return exec();
    if (comando == QLatin1String("CAMBIASTILE")) {
        const QString nome = a.toString();
        // A hidden window only stores the name, because FormShow applies Stile at the next show.
        if (isVisible()) CambiaStile(nome);
        else Stile = nome;  // applied when the window is next shown
        return {};
    }
    // Any other command shows a warning and answers an invalid QVariant.
    kv::MessageDlg(QStringLiteral("Procedura/Funzione ") + NameFunction + QStringLiteral(" non implementata."),
                   kv::MsgType::Warning, kv::mbOK);
    return {};
}

void TFAbout::CambiaStile(const QString& nome) {
    Stile = nome;
    const int indice = indiceDelloStile(nome);
    // An unknown name is still stored in Stile but keeps the previous index.
    if (indice >= 0) Stile_1 = indice;
    // The five style values pass through kv::theme::deriveStyles before kv::SettaGrafica applies
    // them to the window.
    SettaStili();
    SettaGrafica();
}

void TFAbout::SettaStili() {
    kv::theme::deriveStyles(Stile_1, Stile_2, Stile_3, Stile_4, Stile_5);
}

void TFAbout::SettaGrafica() {
    kv::SettaGrafica(this, Stile_1, Stile_2, Stile_3, Stile_4, Stile_5);
}

void TFAbout::FormShow() {
    // Reapplies the stored look at every show.
    CambiaStile(Stile);

    const QDir cartella(cartellaProgramma());
    const QString logo = cartella.filePath(QStringLiteral("AboutLogo.tif"));
    if (QFileInfo(logo).isFile()) {
        QImageReader lettore(logo);
        QImage immagine = lettore.read();
        if (!immagine.isNull()) {  // a picture that cannot be read is left out
            // Sized to the picture; one wider than the page is scaled down to its width.
            const int larghezzaMassima = kLarghezza - 4 * kMargine;
            if (immagine.width() > larghezzaMassima)
                immagine = immagine.scaledToWidth(larghezzaMassima, Qt::SmoothTransformation);
            Image1->setPixmap(QPixmap::fromImage(immagine));
            Image1->setFixedSize(immagine.size());
        }
    }

    QFile credits(cartella.filePath(QStringLiteral("Credits.rtf")));
    // Credits are reloaded at each show; if the file cannot be opened, the text stays as it was.
    if (credits.open(QIODevice::ReadOnly)) about::CaricaRtf(*RichEdit2->document(), credits.readAll());
}

void TFAbout::showEvent(QShowEvent* e) {
    // Show events sent by the window system, such as a restore from minimised, skip the reload.
    if (!e->spontaneous()) FormShow();
    TFAbsAbout::showEvent(e);
}

// Closing the window in any other way answers like "Chiudi".
void TFAbout::reject() {
    // Escape and the title bar's close button both arrive here.
    done(kv::mrCancel);
}

QString TFAbout::SitoProduttore() {
    // The file is read again at each click.
    const kv::IniFile ini(QDir(cartellaProgramma()).filePath(QStringLiteral("OTHERCFG.TXT")));
    // StrictMode rejects a malformed address instead of repairing it. The default covers both a
    // missing key and an unusable value.
    const QUrl sito(ini.read(QStringLiteral("About"), QStringLiteral("SitoProduttore"), SitoPredefinito()).trimmed(),
                    QUrl::StrictMode);
    const QString schema = sito.scheme().toLower();
    // A bare host name, with no scheme and no host part, falls back to the default, and so does an
    // ftp address.
    if (!sito.isValid() || sito.host().isEmpty() || (schema != QLatin1String("http") && schema != QLatin1String("https")))
        return SitoPredefinito();
    return sito.toString();
}

void TFAbout::RxLabel1Click() {
    // The address is passed to QDesktopServices::openUrl.
    QDesktopServices::openUrl(QUrl(SitoProduttore()));
}
