// The navigator frame's exports of the marked lines (one file per code, or all in one file) and
// the publishing of a panel's lists: their command-menu items, the publishing item's visibility
// and the commands.
#include "mainwindow/UFrameElencoListini.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UGauge.h"
#include "database/UHostEsporta.h"
#include "mainwindow/UEsportaNavigatore.h"
#include "platform/data/MemTable.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"
#include "update/UPubblicazioneXLS.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <utility>
#include <vector>

namespace {

int contaMarcati(kv::MemTable& t) {
    if (!t.isOpen()) return 0;
    const int f = t.fieldIndex(QStringLiteral("SELEZIONATO"));
    int n = 0;
    for (int i = 0; i < t.storedRowCount(); ++i)
        if (t.storedValue(i, f).toString() == QLatin1String("S")) ++n;
    return n;
}

// Whether the exports may write their files in the chosen folder (never in the database's
// folder): the refusal is told and nothing is written.
bool cartellaScrivibile(const QString& cartella) {
    // The check is made on the path of ART.txt in the chosen folder, the name the single-file
    // export writes, so both kinds of export are judged by the same path; an empty refusal text
    // means the folder is accepted.
    const QString rifiuto = kv::destinationRefusal(QDir(cartella).filePath(QStringLiteral("ART.txt")));
    if (rifiuto.isEmpty()) return true;
    kv::MessageDlg(rifiuto, kv::MsgType::Error, kv::mbOK);
    return false;
}

// The folder the chooser starts in: the export folder, made first when missing, so the chooser
// never proposes a folder it would refuse; where it cannot be made, its nearest existing parent.
QString cartellaProposta() {
    // Without a data module, or with no export folder set, the chooser starts in the user's home
    // folder.
    const QString voluta = DMQuillon ? DMQuillon->CartellaExport : QString();
    if (voluta.isEmpty()) return QDir::homePath();
    return kv::cartellaPronta(voluta);
}

// Where the files went, when any was written; `interrotta`: the user stopped it before the end.
void avvisaCartella(const QString& cartella, int quanti, bool interrotta = false) {
    // With zero files written, for instance when nothing was exported or the first code was
    // cancelled, no message is shown.
    if (quanti <= 0) return;
    const QString inizio = interrotta ? QStringLiteral("Esportazione interrotta: i file scritti sono nella cartella\r\n")
                                      : QStringLiteral("Esportazione terminata: i file sono nella cartella\r\n");
    kv::MessageDlg(inizio + QDir::toNativeSeparators(cartella), kv::MsgType::Information, kv::mbOK);
}

} // namespace

bool TFrameElencoListini::PubblicazioneAmmessa() {
    // The administration code is a setting; without one, publishing is never offered.
    const QString codice = qEnvironmentVariable("KELVARA_CODICE_AMMINISTRAZIONE").trimmed();
    // The comparison with the data module's administration code is exact and case-sensitive; only
    // the setting is trimmed.
    return DMQuillon && !codice.isEmpty() && DMQuillon->Amministrazione == codice;
}

void TFrameElencoListini::CreaVociEsporta() {
    PopElencoListini->addSeparator()->setObjectName(QStringLiteral("SeparatoreEsporta"));
    EsportaListini = PopElencoListini->addMenu(QStringLiteral("Esportazione listini"));
    EsportaListini->setObjectName(QStringLiteral("EsportaListini"));
    struct Voce {
        const char* nome;
        const char* caption;
        int tag;
        void (TFrameElencoListini::*click)(int);
    };
    // A null name marks a separator. The tag picks the layout inside the handler: for
    // SiglaXLS1Click 1 is XLS, 2 plain text and 3 the 2014 text layout; for FormatoASCIItxt1Click
    // 0 is the wholesaler file and 1 the METEL-like file.
    const Voce esporta[] = {
        {"SiglaXLS1", "Formato .XLS", 1, &TFrameElencoListini::SiglaXLS1Click},
        {"SiglaTesto1", "Formato ASCII (.txt)", 2, &TFrameElencoListini::SiglaXLS1Click},
        {"FormatoASCIIesteso20141", "Formato ASCII esteso (.txt - 2014)", 3, &TFrameElencoListini::SiglaXLS1Click},
        {nullptr, nullptr, 0, nullptr},
        {"FormatoASCIItxt1", "Formato ASCII - su un unico file (.txt)", 0, &TFrameElencoListini::FormatoASCIItxt1Click},
        {"FormatoMETELLIKEsuununicofiletxt1", "Formato METEL-LIKE - su un unico file (.txt)", 1,
         &TFrameElencoListini::FormatoASCIItxt1Click},
    };
    for (const Voce& v : esporta) {
        if (!v.nome) {
            EsportaListini->addSeparator();
            continue;
        }
        QAction* a = EsportaListini->addAction(QString::fromUtf8(v.caption));
        a->setObjectName(QLatin1String(v.nome));
        a->setData(v.tag);
        // Tag and member pointer are copied into the lambda, because v refers into a local array
        // that ends with this function.
        const int tag = v.tag;
        auto click = v.click;
        connect(a, &QAction::triggered, this, [this, click, tag] { (this->*click)(tag); });
    }
    Pubblica1 = PopElencoListini->addMenu(QStringLiteral("Pubblica"));
    Pubblica1->setObjectName(QStringLiteral("Pubblica1"));
    // Every publishing item goes to Metelannuale1Click with its tag 1 to 4, so the member pointer
    // of these entries is left null and never used.
    const Voce pubblica[] = {{"Metelannuale1", "Metel SMALL annuale", 1, nullptr},
                             {"MetelFULLannuale1", "Metel FULL annuale", 2, nullptr},
                             {"Orvikspeciale1", "Orvik speciale", 3, nullptr},
                             {"Idrotermo1", "Idrotermo", 4, nullptr}};
    for (const Voce& v : pubblica) {
        QAction* a = Pubblica1->addAction(QString::fromUtf8(v.caption));
        a->setObjectName(QLatin1String(v.nome));
        a->setData(v.tag);
        const int tag = v.tag;
        connect(a, &QAction::triggered, this, [this, tag] { Metelannuale1Click(tag); });
    }
    // Both exports ask for their folder through this function; while it is unset, they get an
    // empty folder and stop.
    ChiediCartella = [this](const QString& titolo) {
        return QFileDialog::getExistingDirectory(this, titolo, cartellaProposta());
    };
}

void TFrameElencoListini::AggiornaVociEsporta() {
    // Before CreaVociEsporta has run there is no publishing menu and nothing is changed; otherwise
    // visibility is recomputed on every call.
    if (Pubblica1) Pubblica1->menuAction()->setVisible(PubblicazioneAmmessa());
}

void TFrameElencoListini::SiglaXLS1Click(int tag) {
    // Without a connection the command ends silently, before the selection is even checked.
    if (!DMQuillon || !DMQuillon->Connessione) return;
    if (contaMarcati(*TLis) == 0) {
        kv::MessageDlg(QStringLiteral("Nessuna sigla selezionata"), kv::MsgType::Information, kv::mbOK);
        return;
    }
    const QString cartella = ChiediCartella ? ChiediCartella(QStringLiteral("SELEZIONA CARTELLA DI DESTINAZIONE")) : QString();
    if (cartella.isEmpty() || !cartellaScrivibile(cartella)) return;
    if (tag == 1) {
        avvisaCartella(cartella, int(kelvara::EsportaSigleXLS(*DMQuillon->Connessione, *TLis, cartella, this).size()));
        return;
    }
    // The text layouts: the customer variant's columns, the 2014 layout for tag 3.
    const int fg = TLis->fieldIndex(QStringLiteral("GRUPPO")), fs = TLis->fieldIndex(QStringLiteral("SIGLA")),
              fsel = TLis->fieldIndex(QStringLiteral("SELEZIONATO"));
    // The marked group/code pairs are collected first, so the gauge knows the total before any
    // file is written.
    std::vector<std::pair<QString, QString>> marcati;
    for (int i = 0; i < TLis->storedRowCount(); ++i)
        if (TLis->storedValue(i, fsel).toString() == QLatin1String("S"))
            marcati.emplace_back(TLis->storedValue(i, fg).toString(), TLis->storedValue(i, fs).toString());
    const int totale = int(marcati.size());
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, this, totale, QStringLiteral("Esportazione listini selezionati"), true);
    if (gauge) gauge->moveBy(-(gauge->height() + 10));
    int n = 0;
    for (const auto& [g, s] : marcati) {
        // Cancellation is checked before each code, so n counts only codes whose export was
        // started; with 5 marked and a stop after the second, the message reports 2.
        if (gauge && gauge->cancelled()) break;
        ++n;
        if (gauge) gauge->setCaption(QStringLiteral("Esportazione listini selezionati (%1/%2)").arg(n).arg(totale));
        // Each code becomes a file name through FiltraCaratteri with digits, upper-case letters,
        // '_' and '-'; for code AB1, tag 2 writes AB1.txt, tag 3 writes AB1_LSP.txt plus
        // AB1_FSC.txt and AB1_FST.txt.
        const QString nome = FiltraCaratteri(s, QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-"));
        kelvara::OpzioniEstraiConScheda o;
        o.variantePlarko = true;
        o.is_2014 = tag == 3;
        o.owner = this;
        kelvara::EstraiConScheda(*DMQuillon->Connessione, g, s, QStringLiteral("TXT"),
                                 QDir(cartella).filePath(nome + (tag == 3 ? QStringLiteral("_LSP.txt") : QStringLiteral(".txt"))),
                                 QString(), o);
        if (tag == 3) {
            // The family files beside the price file of 2014.
            EstraiFSTFSC(this, QDir(cartella).filePath(nome + QStringLiteral("_FSC.txt")), g, s, QStringLiteral("FSC"));
            EstraiFSTFSC(this, QDir(cartella).filePath(nome + QStringLiteral("_FST.txt")), g, s, QStringLiteral("FST"));
        }
        AvanzaGauge(gauge);
        // Processing events here lets the gauge repaint and lets a click on its cancel button
        // reach the check at the top of the loop.
        kv::pumpEvents();
    }
    // Whether the run was interrupted is read before the gauge is closed.
    const bool interrotta = gauge && gauge->cancelled();
    ChiudiGauge(gauge);
    avvisaCartella(cartella, n, interrotta);
}

void TFrameElencoListini::FormatoASCIItxt1Click(int tag) {
    if (contaMarcati(*TLis) == 0) {
        kv::MessageDlg(QStringLiteral("Nessuna sigla selezionata"), kv::MsgType::Information, kv::mbOK);
        return;
    }
    const QString cartella = ChiediCartella ? ChiediCartella(QStringLiteral("SELEZIONA CARTELLA DI DESTINAZIONE")) : QString();
    if (cartella.isEmpty() || !cartellaScrivibile(cartella)) return;
    // Tag 0 takes the wholesaler exporter, any other tag the METEL-like one; either may be unset,
    // which ends with a warning.
    const auto& esporta = tag == 0 ? EsportaListinoGrossista : EsportaFormatoMetel;
    if (!esporta) {
        kv::MessageDlg(QStringLiteral("Esportazione non disponibile."), kv::MsgType::Warning, kv::mbOK);
        return;
    }
    // All marked lines go into one ART.txt; the folder is reported, as one file, only when the
    // exporter returns true.
    if (esporta(*TLis, QDir(cartella).filePath(QStringLiteral("ART.txt")))) avvisaCartella(cartella, 1);
}

void TFrameElencoListini::Metelannuale1Click(int tag) {
    // Publishing needs an open, non-empty list whose current row has both a group and a code;
    // otherwise it ends silently.
    if (!DMQuillon || !DMQuillon->Connessione || !TLis->isOpen() || TLis->recordCount() == 0) return;
    if (TLis->recNo() < 0 || TLis->text(QStringLiteral("GRUPPO")).isEmpty() || TLis->text(QStringLiteral("SIGLA")).isEmpty())
        return;
    const kelvara::EsitoPubblicazione e =
        kelvara::Pubblica(*DMQuillon->Connessione, tag, *TLis, DMQuillon->CartellaTemporanea, this);
    // Only an error result shows a message; an error with no text gets the standard
    // publishing-folder message.
    if (e.stato == kelvara::EsitoPubblicazione::Errore)
        kv::MessageDlg(e.errore.isEmpty() ? kelvara::kErroreCartellaPubblicazioni : e.errore, kv::MsgType::Error, kv::mbOK);
}
