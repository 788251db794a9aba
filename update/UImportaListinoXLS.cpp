// The import of the maker's lists published as XLS workbooks: the kinds, the index workbook, the
// rows of a list's workbooks into the partitions of its table prefix, and the catalogue row.
#include "update/UImportaListinoXLS.h"

#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "database/UTabelleListino.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsReader.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <cmath>

namespace kelvara {

namespace {

const std::array<TipoListinoXLS, 4> kTipi = {{
    {1, "Aggiornamento listino speciale Orvik", "/Downloads/orviklis/ListinoOrvik/", "_LOrvik", "LISTINO_Orvik",
     "LISTINO_Orvik", 10, false},
    {2, "Aggiornamento listini termoidraulica", "/Downloads/orviklis/IdrotermoOrvik/", "_IdroOrvik",
     "IDROTERMO_Orvik", "IDROTERMO_Orvik", 9, false},
    {10, "Aggiornamento sottoscrizione annuale METEL SMALL", "/Downloads/orviklis/Metel_S1Y/", "_Small_1Y", "MET",
     "LISTINI_METEL", -1, true},
    {20, "Aggiornamento sottoscrizione annuale METEL FULL", "/Downloads/orviklis/Metel_F1Y/", "_Full_1Y", "MET",
     "LISTINI_METEL", -1, true},
}};

// The columns of RecordArticolo that the reading of a row treats apart, named after the
// record's fields; a workbook row holds the record's columns in the record's order.
enum CampoRecord : int {
    SIGLA = 1,
    CODICE = 2,
    NPEZZI = 8,
    PRZPUBBLICO = 9,
    SC1 = 10,           // first of the discounts and net prices read as numbers ...
    PRZNETTISSIMO = 23, // ... and the last of them
    RAEE = 24,
    QTARAEE = 25,
    RAEEVISIBLE = 26,
    ULTAGGIORNAMENTO = 27,
    CATEGORIE_MERC = 34,
    PESORAME = 35,
    VALRAME = 36,
    IMMAGINI = 40,
    P1STR = 41,
    P2STR = 42,
    P3STR = 43,
    DATAVAR = 49,
    DATADECOR = 50,
    FILLER = 51,
};
static_assert(FILLER + 1 == NumeroCampiArticolo, "FILLER is the record's last column");

// A price-list workbook has at least the record's columns up to ULTAGGIORNAMENTO.
constexpr int kColonneMinime = ULTAGGIORNAMENTO + 1;

// How a column of a workbook row is read, by its place in RecordArticolo.
enum class Lettura { Testo, Intero, Numero, NumeroProtetto, InteroProtetto, Data, TestoVuoto, Zero };

Lettura lettura(int i) {
    switch (i) {
    case NPEZZI: return Lettura::Intero;
    case PRZPUBBLICO: case RAEE: case PESORAME: return Lettura::NumeroProtetto;
    case QTARAEE: return Lettura::InteroProtetto;
    case ULTAGGIORNAMENTO: case DATAVAR: case DATADECOR: return Lettura::Data;
    case CATEGORIE_MERC: case P1STR: case P2STR: case P3STR: case FILLER: return Lettura::TestoVuoto; // not read
    case VALRAME: case IMMAGINI: return Lettura::Zero;
    default: break;
    }
    if (i >= SC1 && i <= PRZNETTISSIMO) return Lettura::Numero; // discounts and net prices
    return Lettura::Testo;
}

// A code names the archive in an address: letters, digits, "_" and "-" only.
bool siglaPerIndirizzo(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return re.match(s).hasMatch();
}

} // namespace

const TipoListinoXLS* TipoListino(int tipo) {
    for (const TipoListinoXLS& t : kTipi)
        if (t.tipo == tipo) return &t;
    return nullptr;
}

int IndicePartizione(const QString& sigla) {
    const QString s = sigla.trimmed().toUpper();
    if (s.isEmpty()) return -1;
    const QChar c = s.at(0);
    if (c >= u'0' && c <= u'9') return 0;
    if (c >= u'A' && c <= u'Z') return c.unicode() - u'A' + 1;
    return -1;
}

QByteArray LogoPiccolo(int indice) {
    if (indice < 0 || indice > 12) return {};
    // Each logo: a band of its own colour with a darker frame.
    QImage img(32, 16, QImage::Format_RGB32);
    const QColor c = QColor::fromHsv((indice * 360 / 13) % 360, 160, 220);
    img.fill(c);
    const QRgb bordo = c.darker(160).rgb();
    for (int x = 0; x < 32; ++x) img.setPixel(x, 0, bordo), img.setPixel(x, 15, bordo);
    for (int y = 0; y < 16; ++y) img.setPixel(0, y, bordo), img.setPixel(31, y, bordo);
    for (int k = 0; k <= indice && k < 13; ++k) img.setPixel(3 + 2 * k, 8, qRgb(255, 255, 255));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return out;
}

bool LeggiIndice(const QString& file, bool metel, const QDate& oggi, std::vector<VoceIndice>& righe, QString* errore) {
    if (!QFileInfo(file).isFile()) {
        if (errore) *errore = QStringLiteral("File non trovato: ") + file;
        return false;
    }
    kv::XlsReader x;
    const QString e = x.open(file);
    if (!e.isEmpty()) {
        if (errore) *errore = e;
        return false;
    }
    auto data = [&](int r, int c) {
        const QDate d = x.date(r, c);
        return d.isValid() ? d : oggi;
    };
    std::vector<VoceIndice> out;
    for (int r = 1; r < x.rowCount(); ++r) {
        VoceIndice v;
        if (metel) {
            v.gruppo = QStringLiteral("LISTINI_METEL");
            v.sigla = x.cellText(r, 0);
            v.denominazione = x.cellText(r, 1);
            v.datadisponibile = data(r, 2);
        } else {
            v.gruppo = x.cellText(r, 0);
            v.sigla = x.cellText(r, 1);
            v.denominazione = x.cellText(r, 3);
            v.datadisponibile = data(r, 4);
        }
        out.push_back(std::move(v));
    }
    righe = std::move(out);
    return true;
}

std::pair<QDate, QString> StatoListinoInstallato(kv::SqlDatabase& db, const QString& gruppo, const QString& sigla) {
    // The index's groups arrive upper-cased: the group is compared without regard to case.
    kv::SqlQuery q(db, QStringLiteral(
        "Select ULTIMOAGGIORNAMENTO from ELENCOLIS where upper(GRUPPO)=upper(:A) and SIGLA=:B"));
    q.bindValue(QStringLiteral("A"), gruppo);
    q.bindValue(QStringLiteral("B"), sigla);
    if (q.open() && q.first() && !q.eof()) return {q.date(QStringLiteral("ULTIMOAGGIORNAMENTO")), QStringLiteral("S")};
    return {kDataNonInstallato, QStringLiteral("N")};
}

QString PreparaCartella(const QString& cartella, const QString& nome) {
    const QString path = QDir(cartella).filePath(nome);
    if (QFileInfo(path).isDir()) CancellaCartella(path);
    if (!QFileInfo(path).exists()) QDir().mkpath(path);
    return QFileInfo(path).isDir() ? path : QString();
}

QString ScaricaElenco(const QString& indirizzo, const QString& cartellaTemporanea, const QDate& oggi, QString* errore) {
    try {
        const QString c = PreparaCartella(cartellaTemporanea, QStringLiteral("LISTINI_SPECIALI") + DataAAAAMMGG(false, oggi));
        if (c.isEmpty()) return QStringLiteral("ERR");
        if (!ScaricaEScompattaZip(indirizzo, c, errore)) return QStringLiteral("ERR");
        return c;
    } catch (...) {
        return QStringLiteral("ERR");
    }
}

bool Memorizza(kv::SqlDatabase& db, const QString& gruppo, const QString& sigla, const QString& rs, const QDate& data,
               const QString& sw, int idlogo, const QString* config) {
    try {
        if (!db.transaction()) return false;
        kv::SqlQuery q(db, QStringLiteral(
            "update or insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO, ZIPPATO, "
            "ESTENSIONEFILE, CONFIGURAZIONE, FILETIPO) values (:G, :S, :D, 'FILE', :U, '', '', :C, :F) "
            "matching (GRUPPO, SIGLA)"));
        // The group keeps its letter case: the navigator panels select their group as written.
        q.bindValue(QStringLiteral("G"), gruppo);
        q.bindValue(QStringLiteral("S"), sigla.toUpper());
        q.bindValue(QStringLiteral("D"), rs.toUpper());
        q.bindValue(QStringLiteral("U"), data);
        q.bindValue(QStringLiteral("C"), config ? *config : QString());
        q.bindValue(QStringLiteral("F"), sw.toUpper());
        bool ok = q.exec();
        if (ok && idlogo >= 0) {
            kv::SqlQuery i(db, QStringLiteral("update ELENCOLIS set ICO=:I where GRUPPO=:G and SIGLA=:S"));
            i.bindValue(QStringLiteral("I"), LogoPiccolo(idlogo));
            i.bindValue(QStringLiteral("G"), gruppo);
            i.bindValue(QStringLiteral("S"), sigla.toUpper());
            ok = i.exec();
        }
        if (!ok) {
            db.rollback();
            return false;
        }
        return db.commit();
    } catch (...) {
        if (db.inTransaction()) db.rollback();
        return false;
    }
}

// One partition's statement with the rows waiting for it.
struct TImportaListinoXLS::Batch {
    QString tabella;
    std::unique_ptr<kv::BatchWriter> w;
    std::vector<QVariantList> righe;
    quint64 giro = 0; // grows each time the queued rows are sent
};

void TImportaListinoXLS::azzeraLista() {
    ultimaSigla_.clear();
    sigleCancellate_.clear();
    articoli_.clear();
    RigheDoppie = 0;
    esito_ = TEsitoFile(NomeArchivio, GenereRiga::Articolo);
}

TImportaListinoXLS::TImportaListinoXLS(kv::SqlDatabase& db, QString edizione) : db_(db), edizione_(std::move(edizione)) {}

TImportaListinoXLS::~TImportaListinoXLS() { FreeQueries(); }

QString TImportaListinoXLS::IstruzioneInserimento(const QString& tabella) {
    QStringList parametri;
    for (const CampoArticolo& c : RecordArticolo) parametri << u':' + QLatin1String(c.nome);
    return QStringLiteral("insert into ") + tabella + QStringLiteral(" values(") + parametri.join(QStringLiteral(", ")) +
           u')';
}

bool TImportaListinoXLS::CreaQueries(const QString& tabella, int nrecord_massa) {
    FreeQueries();
    Errore.clear();
    if (!NomeTabellaValido(tabella + QStringLiteral("_0"))) {
        Errore = QStringLiteral("Prefisso di tabella non valido: ") + tabella;
        return false;
    }
    if (!CreaTabellaListino(db_, tabella, edizione_)) {
        Errore = QStringLiteral("Impossibile creare le tabelle di ") + tabella;
        return false;
    }
    AttivaDisattivaIndiciTriggerListino(db_, tabella, false, nullptr);
    prefisso_ = tabella;
    azzeraLista();
    dimensione_ = nrecord_massa < 1 ? 1 : nrecord_massa;
    for (const QString& lettera : PartizioniListino()) {
        auto b = std::make_unique<Batch>();
        b->tabella = tabella + u'_' + lettera;
        b->w = std::make_unique<kv::BatchWriter>(db_, IstruzioneInserimento(b->tabella));
        b->w->setTypesFromTable(b->tabella);
        b->w->setBlockSize(dimensione_);
        b->w->setSkipFailedRows(true);
        b->righe.reserve(size_t(dimensione_));
        batch_.push_back(std::move(b));
    }
    return true;
}

void TImportaListinoXLS::FreeQueries() { batch_.clear(); }

bool TImportaListinoXLS::esegui(int p) {
    Batch& b = *batch_[size_t(p)];
    if (b.righe.empty()) return true;
    bool ok = b.w->begin();
    if (ok)
        for (const QVariantList& r : b.righe)
            if (!r.isEmpty() && !b.w->addRow(r)) {
                ok = false;
                break;
            }
    ok = ok && b.w->finish();
    if (!ok) {
        b.w->abort();
        if (Errore.isEmpty()) Errore = QStringLiteral("Scrittura di ") + b.tabella + QStringLiteral(" non riuscita: ") +
                                       b.w->lastError();
    }
    ++Eseguiti;
    DimensioniBatch.push_back(int(b.righe.size()));
    b.righe.clear();
    ++b.giro;
    return ok;
}

void TImportaListinoXLS::cella(qint64 riga) {
    if (!Avanzamento) return;
    const qint64 passo = std::max<qint64>(1, RigheTotali / 100);
    if (riga % passo == 0 && RigheTotali > 0)
        Avanzamento(int(std::min<qint64>(100, std::llround(double(riga) * 100.0 / double(RigheTotali)))));
}

QVariantList TImportaListinoXLS::leggiRiga(const kv::XlsReader& x, int r) const {
    QVariantList v;
    v.reserve(NumeroCampiArticolo);
    for (int i = 0; i < NumeroCampiArticolo; ++i) {
        bool ok = true;
        switch (lettura(i)) {
        case Lettura::Testo: v << x.cellText(r, i); break;
        case Lettura::TestoVuoto: v << QString(); break;
        case Lettura::Zero: v << 0; break;
        case Lettura::Intero:
        case Lettura::InteroProtetto:
        case Lettura::Numero:
        case Lettura::NumeroProtetto: {
            // An empty cell reads as 0. Only a cell that holds a number (or a date, which is a
            // number of days) gives one: a text is not read as a number, whatever it looks like,
            // and leaves the column empty, as does any other kind of cell.
            const kv::XlsReader::CellType tipo = x.cellType(r, i);
            if (tipo == kv::XlsReader::CellType::Empty) {
                v << 0;
                break;
            }
            const bool numero = tipo == kv::XlsReader::CellType::Number || tipo == kv::XlsReader::CellType::Date ||
                                tipo == kv::XlsReader::CellType::DateTime || tipo == kv::XlsReader::CellType::Time;
            const double d = numero ? x.number(r, i, &ok) : 0.0;
            if (!numero || !ok) v << QVariant();
            else if (lettura(i) == Lettura::Intero || lettura(i) == Lettura::InteroProtetto)
                v << qint64(std::llround(d));
            else v << d;
            break;
        }
        case Lettura::Data: {
            const QDate d = x.isEmpty(r, i) ? QDate() : x.date(r, i);
            v << (d.isValid() ? QVariant(d) : QVariant());
            break;
        }
        }
        if (i == RAEEVISIBLE) {
            const double raee = v.at(RAEE).toDouble(), qta = v.at(QTARAEE).toDouble();
            if (raee * qta == 0) v[RAEEVISIBLE] = QStringLiteral("N");
        }
    }
    return v;
}

bool TImportaListinoXLS::ImportaFileXLS(const QString& cartella, const QString& nomeFile) {
    const QString path = QDir(cartella).filePath(nomeFile);
    if (!QFileInfo::exists(path)) return true;
    if (batch_.empty()) {
        Errore = QStringLiteral("Istruzioni non preparate");
        return false;
    }
    kv::XlsReader x;
    const QString e = x.open(path);
    if (!e.isEmpty()) {
        Errore = nomeFile + QStringLiteral(": ") + e;
        return false;
    }
    // Only a price-list workbook is read: its header names the record's first columns. Another
    // workbook would delete the codes' rows and write nothing sensible in their place.
    if (x.rowCount() > 0 &&
        (x.columnCount() < kColonneMinime ||
         x.cellText(0, SIGLA).trimmed().compare(QLatin1String(RecordArticolo[SIGLA].nome), Qt::CaseInsensitive) != 0 ||
         x.cellText(0, CODICE).trimmed().compare(QLatin1String(RecordArticolo[CODICE].nome), Qt::CaseInsensitive) != 0)) {
        Errore = nomeFile + QStringLiteral(": non è un listino nel tracciato previsto");
        return false;
    }
    bool risultato = true;
    const int ultima = x.rowCount();
    bool annullato = false;
    for (int r = 1; r < ultima; ++r) {
        if (Annullato && Annullato()) {
            annullato = true;
            break;
        }
        ++RigheLette;
        const QString sigla = x.cellText(r, SIGLA);
        const int p = IndicePartizione(sigla);
        if (sigla != ultimaSigla_) {
            ultimaSigla_ = sigla;
            // A code's old rows go once per list, when the code is first met: a code met again
            // after another one keeps the rows this list already brought.
            if (p >= 0 && !sigleCancellate_.contains(sigla)) {
                sigleCancellate_.insert(sigla);
                const QString tab = batch_[size_t(p)]->tabella;
                // Rows of the code still queued belong to this list and stay queued: only the
                // rows already in the table are the old ones.
                kv::SqlQuery d(db_, QStringLiteral("Delete from ") + tab + QStringLiteral(" where SIGLA=:A"));
                d.bindValue(QStringLiteral("A"), sigla);
                if (!d.exec()) {
                    Errore = QStringLiteral("Cancellazione di ") + sigla + QStringLiteral(" non riuscita: ") + d.lastError();
                    risultato = false;
                }
            }
        }
        if (p < 0) {
            // A code with neither a digit nor a letter first has no partition: the row is skipped.
            ++RigheScartate;
            esito_.Scartata();
        } else {
            esito_.Riga();
            Batch& b = *batch_[size_t(p)];
            // One row per article: an article met again replaces its earlier row, still queued
            // or already sent (the partitions have no key to do it).
            const QString siglacodice = x.cellText(r, 0);
            const QString chiave = siglacodice.trimmed();
            bool rimpiazzata = false;
            if (!chiave.isEmpty()) {
                const auto it = articoli_.constFind(chiave);
                if (it != articoli_.constEnd()) {
                    ++RigheDoppie;
                    const Posto& prima = it.value();
                    Batch& bp = *batch_[size_t(prima.p)];
                    if (prima.giro == bp.giro && prima.indice < int(bp.righe.size())) {
                        if (prima.p == p) {
                            bp.righe[size_t(prima.indice)] = leggiRiga(x, r);
                            rimpiazzata = true;
                        } else {
                            // Queued in another partition (a code that differs only in its
                            // case or blanks): that row gives way.
                            bp.righe[size_t(prima.indice)].clear();
                        }
                    } else {
                        kv::SqlQuery d(db_, QStringLiteral("Delete from ") + bp.tabella +
                                                QStringLiteral(" where SIGLA=:A and SIGLACODICE=:S"));
                        d.bindValue(QStringLiteral("A"), prima.sigla);
                        d.bindValue(QStringLiteral("S"), prima.siglacodice);
                        if (!d.exec()) {
                            Errore = QStringLiteral("Cancellazione di ") + prima.siglacodice +
                                     QStringLiteral(" non riuscita: ") + d.lastError();
                            risultato = false;
                        }
                    }
                }
            }
            if (!rimpiazzata) {
                if (!chiave.isEmpty()) articoli_.insert(chiave, {p, b.giro, int(b.righe.size()), siglacodice, sigla});
                b.righe.push_back(leggiRiga(x, r));
                if (int(b.righe.size()) == dimensione_ && !esegui(p)) risultato = false;
            }
        }
        cella(RigheLette);
        kv::pumpEvents();
        if (!risultato) break; // the list's transaction is undone: nothing more is written
    }
    x.close();
    if (annullato) {
        // An interrupted list is not written: its rows still queued are dropped.
        for (const auto& b : batch_) b->righe.clear();
        Errore = QStringLiteral("Interrotto");
        return false;
    }
    for (int p = 0; p < int(batch_.size()) && risultato; ++p)
        if (!esegui(p)) risultato = false;
    if (Avanzamento) Avanzamento(100);
    return risultato;
}

qint64 TImportaListinoXLS::ContaRigheFile(const QStringList& files) {
    qint64 n = 0;
    for (const QString& f : files) {
        kv::XlsReader x;
        if (x.open(f).isEmpty()) n += x.rowCount();
    }
    return n;
}

bool TImportaListinoXLS::ImportaListinoInternet(const QString& cartella, const QString& prefisso) {
    Errore.clear();
    RigheTotali = RigheLette = RigheScritte = RigheScartate = 0;
    Eseguiti = 0;
    DimensioniBatch.clear();
    azzeraLista();
    if (cartella.isEmpty() || !QFileInfo(cartella).isDir()) {
        Errore = QStringLiteral("Cartella del listino non trovata");
        return false;
    }
    QStringList nomi;
    ElencoFile(QDir(cartella).filePath(QStringLiteral("*.*")), nomi);
    nomi.sort(Qt::CaseInsensitive); // ELENCO_1, _2, ... in order (the listing order is the file system's)
    QStringList percorsi;
    for (const QString& n : nomi) percorsi << QDir(cartella).filePath(QFileInfo(n).fileName());
    RigheTotali = ContaRigheFile(percorsi);
    kv::pumpEvents();
    if (Avanzamento) Avanzamento(0);
    if (!CreaQueries(prefisso, DimensioneArray)) return false;
    // The list replaces the rows of its codes in one transaction: a list that fails or is
    // interrupted leaves the rows it found.
    const bool propria = !db_.inTransaction();
    bool ok = !propria || db_.transaction();
    if (!ok) Errore = QStringLiteral("Transazione non avviata: ") + db_.lastError();
    if (esito_.Nome.isEmpty()) esito_.Nome = QFileInfo(cartella).fileName();
    for (const QString& f : percorsi) {
        if (!ok) break;
        if (!ImportaFileXLS(cartella, QFileInfo(f).fileName())) ok = false;
    }
    // A list that brought no article (an empty archive, workbooks with their header alone)
    // replaces nothing and is not recorded: the user still has it to update.
    if (ok && !esito_.Sostituisce()) {
        ok = false;
        Errore = esito_.Messaggio();
    }
    for (const auto& b : batch_) {
        RigheScritte += b->w->written();
        RigheScartate += b->w->failed();
    }
    FreeQueries();
    if (propria && db_.inTransaction()) {
        if (ok) {
            ok = db_.commit();
            if (!ok && Errore.isEmpty()) Errore = QStringLiteral("Conferma non riuscita: ") + db_.lastError();
        } else {
            db_.rollback();
        }
    }
    if (!ok) RigheScritte = 0;
    // The indexes and the trigger go on again whatever became of the list; a failure is told
    // (the list's own outcome stands: its rows are committed or rolled back already).
    ErroreIndici.clear();
    if (!AttivaDisattivaIndiciTriggerListino(db_, prefisso, true, nullptr, &ErroreIndici)) {
        if (ErroreIndici.isEmpty()) ErroreIndici = db_.lastError();
        kv::MessageDlg(MessaggioIndiciNonRiattivati(prefisso, ErroreIndici), kv::MsgType::Warning, kv::mbOK);
    }
    return ok;
}

EsitoAggiornamento AggiornaSiglaCorrente(TImportaListinoXLS& imp, const TipoListinoXLS& tipo, const QString& server,
                                         const QString& cartellaTemporanea, const QString& sigla,
                                         const QString& denominazione, const QDate& datadisponibile,
                                         const QDate& oggi) {
    EsitoAggiornamento esito;
    const QString nome = sigla.trimmed().toUpper() + QLatin1String(tipo.suffisso);
    QString cartella = QStringLiteral("ERR");
    QString perche;
    if (siglaPerIndirizzo(sigla.trimmed())) {
        QString base = server.trimmed();
        while (base.endsWith(u'/')) base.chop(1);
        const QString indirizzo = (base + QLatin1String(tipo.cartella) + nome + QStringLiteral(".zip")).toUpper();
        cartella = ScaricaElenco(indirizzo, cartellaTemporanea, oggi, &perche);
    }
    if (cartella == QLatin1String("ERR") || !QFileInfo(cartella).isDir()) {
        // The user's "Interrompi" is no error; a failed download says why under the message.
        if (imp.Annullato && imp.Annullato()) {
            kv::MessageDlg(QStringLiteral("Download interrotto"), kv::MsgType::Information, kv::mbOK);
            return esito;
        }
        QString testo = QStringLiteral("Un errore impedisce il corretto aggiornamento del listino.\rRiprovare più "
                                       "tardi.\rSe il problema persiste contattare l'assistenza.");
        if (!perche.isEmpty()) testo += QStringLiteral("\r\r") + perche;
        kv::MessageDlg(testo, kv::MsgType::Warning, kv::mbOK);
        return esito;
    }
    esito.scaricato = true;
    imp.NomeArchivio = nome + QStringLiteral(".zip");
    esito.ok = imp.ImportaListinoInternet(cartella, QLatin1String(tipo.prefisso));
    // Only a list imported whole takes the server's date: a failed one keeps the user's date
    // (or stays unrecorded), so the window offers it again.
    if (esito.ok)
        Memorizza(imp.db(), QLatin1String(tipo.gruppo), sigla.trimmed(), denominazione, datadisponibile,
                  QLatin1String(kImportatoreListini), tipo.icona);
    CancellaCartella(cartella);
    return esito;
}

} // namespace kelvara
