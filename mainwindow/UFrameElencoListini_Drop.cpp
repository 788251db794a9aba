// The navigator's drop target and the hand-over of a price-list file, folder or archive to the
// companion importer.
#include "mainwindow/UFrameElencoListini.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "platform/sys/MessageDlg.h"
#include "update/UIdentificaListini.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTreeWidget>
#include <QUrl>
#include <stdexcept>

namespace {

// The importer's executable in its own folder (empty without a data module).
QString FileImportatore() { return DMQuillon ? ::FileImportatore(DMQuillon->PRGDIR) : QString(); }

bool EsisteImportatore() {
    const QString exe = FileImportatore();
    return !exe.isEmpty() && QFileInfo(exe).isFile();
}

// Whether a layout code belongs to a panel kind.
bool CodiceAmmesso(int codice, int tipo) {
    if ((codice >= 1 && codice <= 6) || codice == 10 || codice == 11) return tipo == 1;
    if (codice == 100) return tipo == 2;
    if (codice == 1000 || codice == 2000) return tipo == 0;
    return false;
}

constexpr Qt::DropActions kAzioniAccettate = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Drop target registered on the grid: takes drags that carry file names.
class TAccettatoreDragFile : public QObject {
public:
    explicit TAccettatoreDragFile(TFrameElencoListini* frame) : QObject(frame), frame_(frame) {
        setObjectName(QStringLiteral("AccettatoreDragFile"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (!d->mimeData() || !d->mimeData()->hasUrls() || !(d->possibleActions() & kAzioniAccettate))
                return QObject::eventFilter(watched, e);
            if (!(d->proposedAction() & kAzioniAccettate)) d->setDropAction(Qt::CopyAction);
            d->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!d->mimeData() || !d->mimeData()->hasUrls()) return QObject::eventFilter(watched, e);
            QStringList nomi;
            for (const QUrl& u : d->mimeData()->urls()) nomi.append(u.isLocalFile() ? u.toLocalFile() : u.toString());
            d->acceptProposedAction();
            frame_->AccettatoreDragFileDrop(nomi);
            return true;
        }
        default:
            return QObject::eventFilter(watched, e);
        }
    }

private:
    TFrameElencoListini* frame_;
};

} // namespace

void TFrameElencoListini::InstallaAccettatoreDragFile() {
    if (AccettatoreDragFile || !GViewElencoListini) return;
    AccettatoreDragFile = new TAccettatoreDragFile(this);
    GViewElencoListini->setAcceptDrops(true);
    GViewElencoListini->viewport()->setAcceptDrops(true);
    GViewElencoListini->viewport()->installEventFilter(AccettatoreDragFile);
}

void TFrameElencoListini::AccettatoreDragFileDrop(const QStringList& nomi) {
    try {
        // Only the first of several dropped names is handled.
        if (nomi.isEmpty()) return;
        VediSeImportare(nomi.first());
    } catch (...) {
        TipoIdentificato_Drag = 0;
        kv::MessageDlg(QStringLiteral("Non riconosciuto."), kv::MsgType::Error, kv::mbOK);
    }
}

bool TFrameElencoListini::ControllaImportatore() {
    try {
        if (!EsisteImportatore()) {
            if (kv::MessageDlg(QStringLiteral("NOTA:\rQuesta procedura richiede l'installazione del componente: "
                                              "\r\"OrvikLis_QUENDAREX_LIS\"\rche non è stato rilevato sul PC.\rSi "
                                              "desidera scaricare/installare il suddetto componente?"),
                               kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrYes &&
                DMQuillon)
                ScaricaQuendar(DMQuillon->ServerProduttore, DMQuillon->PRGDIR);
        }
        if (!EsisteImportatore()) {
            kv::MessageDlg(QStringLiteral("Impossibile procedere.\rModulo di importazione non trovato"),
                           kv::MsgType::Warning, kv::mbOK);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TFrameElencoListini::VediSeImportare(const QString& nf) {
    if (!ControllaImportatore()) return;
    try {
        // Only names of existing local files or folders are handed on.
        const QFileInfo fi(nf);
        if (nf.isEmpty() || !fi.isAbsolute() || !fi.exists()) throw std::runtime_error("not a local file");
        NomeFile_Drag = nf;
        const QString suffisso = fi.isDir() ? QString() : fi.suffix();
        Ext_Drag = suffisso.isEmpty() ? QString() : QLatin1Char('.') + suffisso.toUpper();
        TipoIdentificato_Drag = IdentificaListino(nf);
        if (TipoIdentificato_Drag == 0) return;
        if (!CodiceAmmesso(TipoIdentificato_Drag, tipo)) return;
        if (!EsisteImportatore()) {
            kv::MessageDlg(QStringLiteral("Modulo di importazione non trovato"), kv::MsgType::Warning, kv::mbOK);
            return;
        }
        // The path is one argument of its own: no shell and no quoting are involved.
        if (!QProcess::startDetached(FileImportatore(), {nf}, QString())) {
            kv::MessageDlg(QStringLiteral("Modulo di importazione non trovato"), kv::MsgType::Warning, kv::mbOK);
            return;
        }
        InviaMessaggioFinestra(QString::fromLatin1(kClasseAvvisoListini), WM_AVVISO_LISTINI_OFFSET, 1);
    } catch (...) {
        TipoIdentificato_Drag = 0;
        kv::MessageDlg(QStringLiteral("Non riconosciuto."), kv::MsgType::Error, kv::mbOK);
    }
}

// --- the file-choice launchers of the command menu ---

void TFrameElencoListini::ImportaFileScelto(const QString& nome) {
    try {
        VediSeImportare(nome);
    } catch (...) {
        TipoIdentificato_Drag = 0;
        kv::MessageDlg(QStringLiteral("Non riconosciuto."), kv::MsgType::Error, kv::mbOK);
    }
}

void TFrameElencoListini::AggioGrossistaClick() {
    // The dialog layer has no Yes + OK pair: "No" stands for OK and ends as OK does.
    if (kv::MessageDlg(QStringLiteral("NOTA: \rPer aggiornare un listino grossista è sufficiente trascinare il file o "
                                      "la cartella del listino nella griglia listini grossista.\rSe il file/cartella "
                                      "NON vengono agganciati automaticamente è sempre possibile procedere in modalità "
                                      "manuale premendo il tasto \"YES\"."),
                       kv::MsgType::Information, kv::mbYesNo) != kv::mrYes)
        return;
    QString scelto;
    ChiediFileOrigine(QString(), QString(), QStringLiteral("Seleziona file del listino grossista"), false, QString(),
                      QString(), scelto);
    // A cancelled dialog ends here, without asking for the importer.
    if (scelto.isEmpty()) return;
    // A wholesaler list is identified by the folder of its files, an archive by itself. The
    // extension is compared in upper case; the path keeps its case, which names it on this system.
    const QFileInfo fi(scelto);
    const bool zip = fi.suffix().compare(QLatin1String("ZIP"), Qt::CaseInsensitive) == 0;
    ImportaFileScelto(zip ? fi.absoluteFilePath() : fi.absolutePath());
}

void TFrameElencoListini::AggioListinoExtClick() {
    QString filetipo;
    try {
        if (TLis->isOpen() && TLis->recNo() >= 0) filetipo = TLis->text(QStringLiteral("FILETIPO"));
    } catch (...) {
        filetipo.clear();
    }
    QString nome = filetipo;
    nome.replace(QLatin1Char('\\'), QLatin1Char('/'));
    nome = QFileInfo(nome).fileName().trimmed();
    QString scelto;
    ChiediFileOrigine(QString(), nome, QStringLiteral("Agg.to listino ") + nome, false, QString(), QString(), scelto);
    // A name typed into the dialog that names no file is passed over silently.
    if (scelto.isEmpty() || !QFileInfo::exists(scelto)) return;
    ImportaFileScelto(scelto);
}

void TFrameElencoListini::AggioListiniExt21Click() {
    QString scelto;
    ChiediFileOrigine(QString(), QString(), QStringLiteral("Importazione listino da file..."), false, QString(),
                      QString(), scelto);
    if (scelto.isEmpty() || !QFileInfo::exists(scelto)) return;
    ImportaFileScelto(scelto);
}
