/*
 * Turns dataset rows into article XML text. TestoValoreXML gives each field value its text form,
 * and Scrittore appends indented CR LF lines to one growing string, escaping values through
 * testoXml and names through nomeXml. ScriviArticoliXML maps fixed column ranges to article fields
 * and to one SCHEDA per active sheet. FromTabellaToXML writes every field of the current, all or
 * selected rows. With a memory table, both writers disable its controls for the scan and enable
 * them again before returning, and exceptions raised while writing become the error text or an
 * empty string.
 */
#include "database/UArticoliXML.h"

#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"
#include "platform/text/ItFormat.h"

#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// Numbers in general format: the shortest text of up to 15 significant digits, decimal comma.
QString testoGenerale(double v) {
    // Infinity and NaN skip the exponent and comma handling and keep QString::number's text.
    if (!std::isfinite(v)) return QString::number(v);
    // Negative zero also compares equal to 0 here, so it is written as "0" and never as "-0".
    if (v == 0) return QStringLiteral("0");
    // Precision 15 in 'g' format drops trailing zeros, so 0.1 gives "0.1" and 2.50 gives "2.5". It
    // switches to exponent form only for very large or very small magnitudes.
    QString s = QString::number(v, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1e+20 -> 1E20, 1.5e-07 -> 1,5E-7
        QString mant = s.left(e), esp = s.mid(e + 1);
        // The sign is read before the sign character is removed on the next line. Without it a
        // negative exponent would lose its minus.
        const bool neg = esp.startsWith(QLatin1Char('-'));
        esp.remove(0, (esp.startsWith(QLatin1Char('-')) || esp.startsWith(QLatin1Char('+'))) ? 1 : 0);
        while (esp.size() > 1 && esp.startsWith(QLatin1Char('0'))) esp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + esp;
    }
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// These are the Char ranges of XML 1.0: surrogates, U+FFFE, U+FFFF and control characters other
// than tab, LF and CR fall outside them.
bool carattereXmlValido(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Element text: markup characters escaped, characters that XML 1.0 cannot carry dropped.
QString testoXml(const QString& s) {
    QString r;
    r.reserve(s.size());
    // Working on code points means a surrogate pair is checked and copied as one character;
    // fromUcs4 below rebuilds the pair.
    const auto ucs4 = s.toUcs4();
    for (char32_t c : ucs4) {
        if (!carattereXmlValido(c)) continue;
        switch (c) {
        case U'&': r += QLatin1String("&amp;"); break;
        case U'<': r += QLatin1String("&lt;"); break;
        case U'>': r += QLatin1String("&gt;"); break;
        // CR is written as a character reference so that a parser's line-end normalization cannot
        // turn it into LF. Quotes stay as they are because the text only goes into element
        // content.
        case U'\r': r += QLatin1String("&#13;"); break;
        default: r += QString::fromUcs4(&c, 1);
        }
    }
    return r;
}

// Element names come from field names; anything that is not a name character is dropped.
QString nomeXml(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')) r += c;
    // An emptied name, or one starting with a digit, '-' or '.', is refused. For example "1PREZZO"
    // throws, while "Prezzo €" becomes "Prezzo". The exception reaches the writers' catch blocks,
    // so the whole document fails.
    if (r.isEmpty() || r[0].isDigit() || r[0] == QLatin1Char('-') || r[0] == QLatin1Char('.'))
        throw std::runtime_error("nome di elemento non valido");
    return r;
}

// Holds the document as one string, starting with the XML declaration. apri and chiudi do not
// check nesting or pass names through nomeXml, so callers must pair them and give literal, valid
// names.
class Scrittore {
public:
    Scrittore() { testo_ = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"); }
    void apri(const QString& nome, int livello) { riga(livello, QLatin1Char('<') + nome + QLatin1Char('>')); }
    void chiudi(const QString& nome, int livello) { riga(livello, QLatin1String("</") + nome + QLatin1Char('>')); }
    void elemento(const QString& nome, const QString& valore, int livello) {
        const QString n = nomeXml(nome);
        const QString v = testoXml(valore);
        // An empty text, which comes from a null, a Blob, or a value whose characters were all
        // dropped, becomes a self-closing element.
        if (v.isEmpty()) riga(livello, QLatin1Char('<') + n + QLatin1String("/>"));
        else riga(livello, QLatin1Char('<') + n + QLatin1Char('>') + v + QLatin1String("</") + n + QLatin1Char('>'));
    }
    QString testo() const { return testo_; }

private:
    void riga(int livello, const QString& s) {
        // Two blanks per level: level 3 gives six leading blanks.
        testo_ += QString(livello * 2, QLatin1Char(' '));
        testo_ += s;
        testo_ += QLatin1String("\r\n");
    }
    QString testo_;
};

// Writes every field of the current row in field order, each element named after its field.
void scriviCampi(Scrittore& w, kv::DataSet& t, int livello) {
    for (int i = 0; i < t.fieldCount(); ++i)
        w.elemento(t.field(i).name, TestoValoreXML(t.field(i), t.value(i)), livello);
}

} // namespace

QString TestoValoreXML(const kv::FieldDef& campo, const QVariant& valore) {
    // Null is checked before the type, so a null value of any type yields an empty element.
    if (valore.isNull()) return {};
    switch (campo.type) {
    case kv::FieldType::Integer:
    case kv::FieldType::LargeInt: return QString::number(valore.toLongLong());
    case kv::FieldType::Float:
    case kv::FieldType::Money: return testoGenerale(valore.toDouble());
    case kv::FieldType::Date:
        // A Date field may hold a QDateTime variant; only its date part is written.
        return kv::it::formatDate(valore.typeId() == QMetaType::QDateTime ? valore.toDateTime().date()
                                                                            : valore.toDate());
    case kv::FieldType::DateTime: {
        const QDateTime dt = valore.toDateTime();
        // Only an exact 00:00:00.000 counts as no time. Such a value is written as a date alone;
        // 00:00:00.500 keeps its time.
        if (dt.time() == QTime(0, 0)) return kv::it::formatDate(dt.date());
        return kv::it::formatDateTime(dt);
    }
    case kv::FieldType::Boolean: return valore.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case kv::FieldType::Blob: return {};
    default: return valore.toString();
    }
}

QString ScriviArticoliXML(kv::DataSet& tsel, int campiArticolo, const QStringList& schedeAttive, int campiPerScheda) {
    // Null for any dataset that is not a MemTable. The open, disable and enable steps are then
    // skipped.
    auto* mem = dynamic_cast<kv::MemTable*>(&tsel);
    try {
        // Only a memory table is opened here; any other dataset must arrive open.
        if (mem && !mem->isOpen()) mem->open();
        // A closed or empty dataset yields the error text only when the dataset itself reports an
        // error; otherwise it yields an empty string.
        if (!tsel.isOpen() || tsel.isEmpty()) return tsel.isError() ? kErroreEsportazioneXML : QString();
    } catch (const std::exception&) {
        return kErroreEsportazioneXML;
    }
    // Controls are re-enabled below the catch block, so both the normal path and a caught failure
    // reach enableControls.
    if (mem) mem->disableControls();
    QString risultato;
    try {
        // For example, 10 article fields plus 2 sheets of 5 fields need 20 columns; with 19 the
        // export fails before any row is written.
        const int servono = campiArticolo + int(schedeAttive.size()) * campiPerScheda;
        if (campiArticolo > tsel.fieldCount() || servono > tsel.fieldCount())
            throw std::runtime_error("campi mancanti");
        Scrittore w;
        w.apri(QStringLiteral("ARTICOLI"), 0);
        w.apri(QStringLiteral("RIGHE"), 1);
        // The loop stops as soon as first or next reports failure or the cursor reaches eof.
        for (bool ok = tsel.first(); ok && !tsel.eof(); ok = tsel.next()) {
            w.apri(QStringLiteral("RIGA"), 2);
            for (int i = 0; i < campiArticolo; ++i)
                w.elemento(tsel.field(i).name, TestoValoreXML(tsel.field(i), tsel.value(i)), 3);
            if (!schedeAttive.isEmpty()) {
                w.apri(QStringLiteral("SCHEDE"), 3);
                // Sheets consume the columns after the article fields in list order: sheet i
                // starts at campiArticolo + i * campiPerScheda.
                int campo = campiArticolo;
                for (const QString& scheda : schedeAttive) {
                    w.apri(QStringLiteral("SCHEDA"), 4);
                    w.elemento(QStringLiteral("DENOMINAZ_SCHEDA"), scheda, 5);
                    for (int k = 0; k < campiPerScheda; ++k, ++campo) {
                        const kv::FieldDef& f = tsel.field(campo);
                        // Drops the sheet name plus one separator character, without checking that
                        // they match. Sheet "SCONTI" and field "SCONTI_LISTINO" give "LISTINO".
                        const QString nome = f.name.mid(scheda.size() + 1).trimmed();
                        w.elemento(nome, TestoValoreXML(f, tsel.value(campo)), 5);
                    }
                    w.chiudi(QStringLiteral("SCHEDA"), 4);
                }
                w.chiudi(QStringLiteral("SCHEDE"), 3);
            }
            w.chiudi(QStringLiteral("RIGA"), 2);
        }
        // A dataset error met during the scan discards the partial text in favour of the error
        // answer.
        if (tsel.isError()) throw std::runtime_error(tsel.errorText().toStdString());
        w.chiudi(QStringLiteral("RIGHE"), 1);
        w.chiudi(QStringLiteral("ARTICOLI"), 0);
        risultato = w.testo();
    } catch (const std::exception&) {
        risultato = kErroreEsportazioneXML;
    }
    if (mem) mem->enableControls();
    return risultato;
}

QString FromTabellaToXML(kv::DataSet& T, const QString& cosa_draggo, int tipo) {
    // Any other drag kind gives an empty answer before the dataset is touched.
    if (cosa_draggo != QLatin1String("ARTICOLI")) return {};
    auto* mem = dynamic_cast<kv::MemTable*>(&T);
    QString risultato;
    // -1 marks that no bookmark was taken, so the cursor is restored only for memory tables that
    // got this far.
    qint64 segno = -1;
    try {
        // This return comes before controls are disabled, so it needs no re-enable.
        if (!T.isOpen() || T.isEmpty()) return {};
        if (mem) {
            segno = mem->bookmark();
            mem->disableControls();
        }
        Scrittore w;
        w.apri(QStringLiteral("ARTICOLI"), 0);
        w.apri(QStringLiteral("RIGHE"), 1);
        // Kind 1 writes the current row without moving the cursor. A kind outside 1..3 yields a
        // document whose RIGHE element is empty.
        if (tipo == 1) {
            w.apri(QStringLiteral("RIGA"), 2);
            scriviCampi(w, T, 3);
            w.chiudi(QStringLiteral("RIGA"), 2);
        } else if (tipo == 2 || tipo == 3) {
            const bool filtra = tipo == 3 && T.hasField(QStringLiteral("SELEZIONATO"));
            for (bool ok = T.first(); ok && !T.eof(); ok = T.next()) {
                // The match is exact, so "s" or " S" leaves the row out.
                if (filtra && T.text(QStringLiteral("SELEZIONATO")) != QLatin1String("S")) continue;
                w.apri(QStringLiteral("RIGA"), 2);
                scriviCampi(w, T, 3);
                w.chiudi(QStringLiteral("RIGA"), 2);
            }
        }
        if (T.isError()) throw std::runtime_error(T.errorText().toStdString());
        w.chiudi(QStringLiteral("RIGHE"), 1);
        w.chiudi(QStringLiteral("ARTICOLI"), 0);
        risultato = w.testo();
    } catch (const std::exception&) {
        // Unlike ScriviArticoliXML, any failure here answers with empty text rather than an error
        // message.
        risultato.clear();
    }
    if (mem) {
        // The scan moved the cursor; it returns to the bookmarked row if that row is still valid.
        if (segno >= 0 && mem->bookmarkValid(segno)) mem->gotoBookmark(segno);
        mem->enableControls();
    }
    return risultato;
}
