/*
 * Writes any dataset to a text file in two steps: the chosen fields are collected once from the
 * field definitions (filtered by the standard list when asked), then a header line and one line
 * per row are built from that list. Each field type is folded into a kind that fixes its width in
 * the fixed layout and its quoting in the delimited one. An in-memory table has its position
 * bookmarked and its controls disabled for the run, and both are restored whatever the outcome.
 * Any exception inside becomes a false answer.
 */
#include "database/UEsportaDataSet.h"

#include "database/UFunzioniUtili_Numeri.h"
#include "platform/data/MemTable.h"
#include "platform/sys/ExportFile.h"
#include "platform/text/ItFormat.h"
#include "platform/text/FixedWidth.h"
#include "platform/text/Win1252.h"

#include <exception>

namespace {

// The kinds a field type is folded into; each picks a width and a way of writing its value.
enum class Genere { Testo, Decimale, Data, Intero, Memo };

// Float and Money are decimals, Date and DateTime dates, Integer and LargeInt integers, Memo and
// Blob memos; every other type, strings included, is text.
Genere genereDi(kv::FieldType t) {
    switch (t) {
    case kv::FieldType::Float:
    case kv::FieldType::Money: return Genere::Decimale;
    case kv::FieldType::Date:
    case kv::FieldType::DateTime: return Genere::Data;
    case kv::FieldType::Integer:
    case kv::FieldType::LargeInt: return Genere::Intero;
    case kv::FieldType::Memo:
    case kv::FieldType::Blob: return Genere::Memo;
    default: return Genere::Testo;
    }
}

// Cut to n characters first, then padded with blanks to n, so a name longer than its column never
// widens the row: "PRZPUBBLICO" with n 5 gives "PRZPU".
QString tagliaEPadDestra(const QString& s, int n) { return kv::blankControls(s.left(n)).leftJustified(n, QLatin1Char(' ')); }

// A DateTime keeps only its date part; a null value, or one that gives no valid date, falls to
// 30/12/1899.
QString testoData(const QVariant& v) {
    QDate d;
    if (v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
    else if (!v.isNull()) d = v.toDate();
    // A missing date is written as the date value 0.
    if (!d.isValid()) d = QDate(1899, 12, 30);
    return kv::it::formatDate(d);
}

} // namespace

// Built once on the first call and shared by every caller.
const QStringList& CampiStandardListino() {
    static const QStringList campi = {"SIGLA",        "CODICE",    "EAN",         "EANCONFEZIONE", "DESCRIZIONE",
                                      "UM",           "NPEZZI",    "PRZPUBBLICO", "SCACC",         "PRZNETTOBASE",
                                      "SCEACC",       "PRZNETTISSIMO", "RAEE",    "QTARAEE",       "PRODUTTORE",
                                      "PESORAME",     "VALRAME",   "COD_FAMSCO",  "COD_FAMSTAT"};
    return campi;
}

bool EsportaDataSet(kv::DataSet& ds, const QString& percorso, const QString& tipo, const QString& separatore,
                    const QString& apice, bool soloCampiStandard) {
    // Only a MemTable has a bookmark and controls to suspend; any other dataset is walked as it is
    // and stays where the loop ends.
    auto* mem = dynamic_cast<kv::MemTable*>(&ds);
    qint64 segno = -1;
    if (mem) {
        segno = mem->bookmark();
        mem->disableControls();
    }
    bool ok = false;
    try {
        const bool fisso = tipo == QLatin1String("TXT");
        // indice is the dataset column; dim is the declared size, used as the width of a text
        // field in the fixed layout.
        struct Campo { int indice; Genere genere; int dim; QString nome; };
        std::vector<Campo> campi;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            const kv::FieldDef& f = ds.field(i);
            const QString nome = f.name.trimmed();
            // Names are compared trimmed and case-sensitively; a standard field the dataset lacks
            // is simply absent.
            if (soloCampiStandard && !CampiStandardListino().contains(nome)) continue;
            campi.push_back({i, genereDi(f.type), f.size, nome});
        }
        kv::ExportFile file(percorso);
        // A refused or unopenable destination throws and is caught below, so the function answers
        // false.
        if (!file.open()) throw std::runtime_error("open");

        QString riga;
        // In the fixed layout each name takes its column's width (text its size, decimals 20,
        // dates 8, integers and memos 10); in the delimited one only text names are quoted.
        for (const Campo& c : campi) {
            if (fisso) {
                switch (c.genere) {
                case Genere::Testo: riga += tagliaEPadDestra(c.nome, c.dim); break;
                case Genere::Decimale: riga += tagliaEPadDestra(c.nome, 20); break;
                case Genere::Data: riga += tagliaEPadDestra(c.nome, 8); break;
                case Genere::Intero:
                case Genere::Memo: riga += tagliaEPadDestra(c.nome, 10); break;
                }
            } else if (c.genere == Genere::Testo) {
                riga += TraApici(c.nome, apice) + separatore;
            } else {
                riga += c.nome + separatore;
            }
        }
        // A delimited line keeps the separator after its last field, before CR LF.
        riga += QLatin1String("\r\n");
        if (!file.write(kv::toWin1252(riga))) throw std::runtime_error("write");

        // The walk ends on eof or on a failed move; a failed read is then caught by the isError
        // check after the loop.
        for (bool ancora = ds.first(); ancora && !ds.eof(); ancora = ds.next()) {
            riga.clear();
            for (const Campo& c : campi) {
                const QVariant v = ds.value(c.indice);
                switch (c.genere) {
                case Genere::Testo: {
                    const QString t = v.isNull() ? QString() : v.toString().trimmed();
                    // A quote inside the value is written twice, so the field stays whole; in a
                    // fixed-width row control characters are blanks, so the row stays one line.
                    riga += fisso ? kv::blankControls(t).leftJustified(c.dim, QLatin1Char(' ')) : TraApici(t, apice) + separatore;
                    break;
                }
                case Genere::Decimale: {
                    // A null decimal is written as 0; in the fixed layout the text is
                    // right-aligned in 20 characters.
                    const QString t = kv::it::formatNumber(v.isNull() ? 0.0 : v.toDouble(), 5);
                    riga += fisso ? t.rightJustified(20, QLatin1Char(' ')) : t + separatore;
                    break;
                }
                case Genere::Data: {
                    const QString t = testoData(v);
                    // A date gets no padding or cutting: its formatted text is written as it is in
                    // both layouts.
                    riga += fisso ? t : t + separatore;
                    break;
                }
                case Genere::Intero: {
                    // A null integer is empty, so in the fixed layout its column is 10 blanks.
                    const QString t = v.isNull() ? QString() : QString::number(v.toLongLong());
                    riga += fisso ? t.rightJustified(10, QLatin1Char(' ')) : t + separatore;
                    break;
                }
                // A memo's content is never written: one blank in the fixed layout, two quote
                // characters in the delimited one.
                case Genere::Memo: riga += fisso ? QStringLiteral(" ") : apice + apice + separatore; break;
                }
            }
            riga += QLatin1String("\r\n");
            if (!file.write(kv::toWin1252(riga))) throw std::runtime_error("write");
        }
        // Rows that could not be read fail the export: the earlier file stays.
        if (ds.isError()) throw std::runtime_error("read");
        // Only commit puts the file in its place, and its answer is the function's.
        ok = file.commit();
    } catch (const std::exception&) {
        ok = false;
    }
    if (mem) {
        // The saved position is restored only when the bookmark is still valid; controls are
        // enabled again also after an exception.
        if (segno >= 0 && mem->bookmarkValid(segno)) mem->gotoBookmark(segno);
        mem->enableControls();
    }
    return ok;
}
