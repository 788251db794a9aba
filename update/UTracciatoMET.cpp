/*
 * Turns one line of a Metel article file into one row of the article record. A static map, built
 * on the first call and shared by every later one, links each of the 31 line fields to its column
 * in the record, keeps the column widths and the places of the derived columns, and holds a row of
 * defaults. LeggiRigaMET copies that row, cuts each field out by position, converts it by its type
 * and then fills the derived columns.
 */
#include "update/UTracciatoMET.h"

#include "database/UTabelleListino.h"
#include "platform/text/ItFormat.h"

namespace kelvara {

using T = TipoCampoMET;

// Each field starts where the one before ends (SIGLACODICE 1 + 25 = 26, SIGLA's start), so
// DATADECOR 686 + 10 ends at byte 695, the record length. NPEZZI is the only field whose default
// is not 0.
const std::array<CampoMET, 31> TracciatoArticoloMET = {{
    {"SIGLACODICE", 1, 25, T::Testo, 0},
    {"SIGLA", 26, 5, T::Testo, 0},
    {"CODICE", 31, 16, T::Testo, 0},
    {"CODICE2", 47, 50, T::Testo, 0},
    {"QUALIFBARCODE", 97, 1, T::Testo, 0},
    {"EAN", 98, 35, T::Testo, 0},
    {"QUALIFBARCODECONF", 133, 1, T::Testo, 0},
    {"EANCONFEZIONE", 134, 35, T::Testo, 0},
    {"DESCRIZIONE", 169, 50, T::Testo, 0},
    {"UM", 219, 3, T::Testo, 0},
    {"NPEZZI", 222, 10, T::Intero, 1},
    {"PRZPUBBLICO", 232, 20, T::Numero, 0},
    {"RAEE", 252, 20, T::Numero, 0},
    {"QTARAEE", 272, 10, T::Intero, 0},
    {"RAEEVISIBLE", 282, 3, T::Testo, 0},
    {"ULTAGGIORNAMENTO", 285, 10, T::Data, 0},
    {"COD_FAMSCO", 295, 18, T::Testo, 0},
    {"FAMSCO", 313, 70, T::Testo, 0},
    {"COD_FAMSTAT", 383, 18, T::Testo, 0},
    {"FAMSTAT", 401, 70, T::Testo, 0},
    {"LEADTIME", 471, 1, T::Testo, 0},
    {"PRODUTTORE", 472, 70, T::Testo, 0},
    {"PESORAME", 542, 20, T::Numero, 0},
    {"VALUTA", 562, 3, T::Testo, 0},
    {"KIT", 565, 1, T::Testo, 0},
    {"STATO", 566, 25, T::Testo, 0},
    {"ELECTROCOD", 591, 25, T::Testo, 0},
    {"NLISTINO", 616, 10, T::Testo, 0},
    {"DESCLISTINO", 626, 50, T::Testo, 0},
    {"DATAVAR", 676, 10, T::Data, 0},
    {"DATADECOR", 686, 10, T::Data, 0},
}};

namespace {

bool numeroDecimale(const QString& t) {
    // [+-] digits [, digits], at least one digit
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    int cifre = 0;
    bool virgola = false;
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') ++cifre;
        else if (c == u',' && !virgola) virgola = true;
        else return false;
    }
    return cifre > 0;
}

// Where each field of the line goes in the row, and the places of the derived columns.
struct Mappa {
    std::array<int, 31> colonna{};
    std::array<int, 52> dimensione{};
    int przPubblico, przNettoBase, przNettissimo, raee, qtaRaee, raeeVisible, valRame, immagini;
    QVariantList base; // the values of a row before any field of the line is read
    Mappa() {
        for (size_t i = 0; i < TracciatoArticoloMET.size(); ++i)
            colonna[i] = IndiceCampoArticolo(QLatin1String(TracciatoArticoloMET[i].nome));
        for (int i = 0; i < NumeroCampiArticolo; ++i) dimensione[size_t(i)] = RecordArticolo[size_t(i)].dimensione;
        przPubblico = IndiceCampoArticolo(QStringLiteral("PRZPUBBLICO"));
        przNettoBase = IndiceCampoArticolo(QStringLiteral("PRZNETTOBASE"));
        przNettissimo = IndiceCampoArticolo(QStringLiteral("PRZNETTISSIMO"));
        raee = IndiceCampoArticolo(QStringLiteral("RAEE"));
        qtaRaee = IndiceCampoArticolo(QStringLiteral("QTARAEE"));
        raeeVisible = IndiceCampoArticolo(QStringLiteral("RAEEVISIBLE"));
        valRame = IndiceCampoArticolo(QStringLiteral("VALRAME"));
        immagini = IndiceCampoArticolo(QStringLiteral("IMMAGINI"));
        // Columns the file does not carry: texts empty, numbers 0.
        for (int i = 0; i < NumeroCampiArticolo; ++i) {
            switch (RecordArticolo[size_t(i)].tipo) {
            case kv::FieldType::String: base << QString(); break;
            case kv::FieldType::Integer: base << 0; break;
            case kv::FieldType::Date: base << QVariant(QMetaType::fromType<QDate>()); break;
            default: base << 0.0; break;
            }
        }
    }
};

// A function-local static, so the map is built once, on first use, and C++ makes that first
// construction happen only once even across threads.
const Mappa& mappa() {
    static const Mappa m;
    return m;
}

} // namespace

// Drops every character up to U+0020 from both ends; a text made only of such characters gives an
// empty text.
QString TrimMET(const QString& testo) {
    qsizetype a = 0, b = testo.size();
    while (a < b && testo[a].unicode() <= 0x20) ++a;
    while (b > a && testo[b - 1].unicode() <= 0x20) --b;
    return testo.mid(a, b - a);
}

// Every "." counts as a thousands separator: " 1.234,50 " becomes "1234,50", then "1234.50", which
// gives 1234.5. "12.5" becomes "125", which gives 125.
double ValoreNumerico(const QString& testo) {
    QString t = TrimMET(testo);
    t.remove(u'.');
    if (!numeroDecimale(t)) return 0.0;
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// Positions count from 1. A line that ends before the field gives an empty text; a line that ends
// inside the field gives the part it has, because mid stops at the end.
static QString campo(const QString& riga, const CampoMET& c) {
    const qsizetype da = c.inizio - 1;
    if (da >= riga.size()) return {};
    return TrimMET(riga.mid(da, c.larghezza));
}

bool RigaMETVuota(const QString& riga) { return campo(riga, TracciatoArticoloMET[0]).isEmpty(); }

QString ProduttoreIntestazioneMET(const QString& intestazione) {
    // The first 20 characters, trimmed, must equal "LISTINO METEL" in any case; the maker's code
    // is positions 21 to 23.
    if (TrimMET(intestazione.left(20)).compare(QLatin1String("LISTINO METEL"), Qt::CaseInsensitive) != 0) return {};
    return TrimMET(intestazione.mid(20, 3)).toUpper();
}

QVariantList LeggiRigaMET(const QString& riga, const QDate& oggi) {
    const Mappa& m = mappa();
    // A copy of the defaults, so columns that the line does not fill keep their typed empty
    // values.
    QVariantList r = m.base; // a fresh row for every line
    for (size_t i = 0; i < TracciatoArticoloMET.size(); ++i) {
        const CampoMET& c = TracciatoArticoloMET[i];
        const int col = m.colonna[i];
        const QString t = campo(riga, c);
        switch (c.tipo) {
        case T::Testo: {
            // A text longer than its column would make the database refuse the whole article.
            const int dim = m.dimensione[size_t(col)];
            // Cut only when the column has a positive size; a size of 0 or less leaves the text
            // whole.
            r[col] = dim > 0 && t.size() > dim ? t.left(dim) : t;
            break;
        }
        case T::Intero: {
            bool ok = false;
            const int v = t.toInt(&ok);
            r[col] = ok ? v : c.predefinito;
            break;
        }
        case T::Numero: r[col] = ValoreNumerico(t); break;
        case T::Data: {
            // Only the 10-character day/month/year form counts as a date.
            QDate d;
            // Any other form leaves d invalid, so the cell gets `oggi`.
            if (t.size() == 10 && t[2] == u'/' && t[5] == u'/') d = kv::it::parseDate(t);
            r[col] = d.isValid() ? d : oggi;
            break;
        }
        }
    }
    const double prezzo = r[m.przPubblico].toDouble();
    r[m.przNettoBase] = prezzo;
    r[m.przNettissimo] = prezzo;
    // For example, RAEE 0,50 with QTARAEE 0 gives 0, so the cell becomes "N"; otherwise it keeps
    // the value read from the line.
    if (r[m.raee].toDouble() * r[m.qtaRaee].toInt() == 0.0) r[m.raeeVisible] = QStringLiteral("N");
    r[m.valRame] = 0.0;
    r[m.immagini] = 0;
    return r;
}

} // namespace kelvara
