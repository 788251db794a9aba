/*
 * Helpers for the wholesaler's fixed-width text: field slicing, number parsing, state texts and
 * half-to-even rounding. Also the importer's construction, which trims the downloads folder and
 * gives the list-dates table and the three discount tables their fields. The three discount tables
 * get one identical layout, so the run table, the single-brand narrowing and the family-discount
 * table hold the same columns.
 */
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include "database/UDMQuillon.h"
#include "database/UTabelleListino.h"

#include <cmath>

namespace kelvara {

using kv::FieldDef;
using kv::FieldType;

QString TImportaBrenti::chiave(const QString& codfor, const QString& codsco) {
    // Both codes are trimmed and joined with the 0x1f unit separator, so "AB"+"C" and "A"+"BC"
    // give different keys.
    return codfor.trimmed() + QChar(0x1f) + codsco.trimmed();
}

double TestoInNumero(const QString& testo, int tipo) {
    QString t = testo.trimmed();
    // For kind 1, "1.234,50" loses its dots to become "1234,50", then becomes "1234.50", which
    // reads as 1234.5. Kind 2 is parsed as it stands.
    if (tipo == 1) {
        t.remove(u'.');
        t.replace(u',', u'.');
    } else if (tipo != 2) {
        return 0;
    }
    if (t.isEmpty()) return 0;
    bool ok = false;
    const double v = t.toDouble(&ok); // C conventions: "." decimal point, no grouping
    // Text that does not parse, and non-finite results, give 0.
    if (!ok || !std::isfinite(v)) return 0;
    return v;
}

QString StatoArticoloBrenti(const QString& codice) {
    bool ok = false;
    const int n = codice.trimmed().toInt(&ok);
    // Text that is not an integer is treated as code 0 and gives an empty state.
    switch (ok ? n : 0) {
    case 1: return QStringLiteral("01 - NUOVO");
    case 2: return QStringLiteral("02 - IN ESAURIM.");
    case 3: return QStringLiteral("03 - GESTITO A MAG.");
    case 6: return QStringLiteral("06 - COMMESSA");
    case 7: return QStringLiteral("07 - COMMESSA, IN ESAUR.");
    case 8: return QStringLiteral("08 - SERV.");
    case 9: return QStringLiteral("09 - ANNULLATO-OBSOLETO");
    case 90: return QStringLiteral("90 - ART.FUORI LIS.METEL");
    default: return {};
    }
}

QString CampoRiga(const QString& riga, int da, int n) {
    // CampoRiga("ABCDEF", 5, 4) gives "EF". A start of 0 or 7, or a length of 0, gives an empty
    // string.
    if (da < 1 || n <= 0 || da > riga.size()) return {};
    return riga.mid(da - 1, n);
}

int ArrotondaPari(double x) {
    if (!std::isfinite(x)) return 0;
    // 2.5 rounds to 2, 3.5 to 4 and -2.5 to -2. NaN and infinities give 0.
    return int(std::nearbyint(x)); // the default rounding mode: halves to the even neighbour
}

TImportaBrenti::TImportaBrenti(TDMQuillon& dm, kv::SqlDatabase& db, QString cartellaBase)
    : TDateMarchiBrenti(QStringLiteral("TDateMarchiBrenti")), TMemSconti(QStringLiteral("TMemSconti")),
      TMemSconti2(QStringLiteral("TMemSconti2")), TMemSconti3(QStringLiteral("TMemSconti3")), dm_(dm), db_(db),
      base_(std::move(cartellaBase)) {
    while (base_.size() > 1 && (base_.endsWith(u'/') || base_.endsWith(u'\\'))) base_.chop(1);
    TDateMarchiBrenti.setFields({FieldDef::str(QStringLiteral("SIGLA"), 25), FieldDef::of(QStringLiteral("DATAAGG"), FieldType::Date)});
    definisciSconti(TMemSconti);
    definisciSconti(TMemSconti2);
    definisciSconti(TMemSconti3);
}

TImportaBrenti::~TImportaBrenti() = default;

QString TImportaBrenti::edizione() const { return dm_.Progetto; }

void TImportaBrenti::definisciSconti(kv::MemTable& t) {
    auto perc = [](const char* n) { return FieldDef::of(QLatin1String(n), FieldType::Float); };
    t.setFields({FieldDef::str(QStringLiteral("CODFOR"), 20), FieldDef::str(QStringLiteral("CODSCO"), 20),
                 FieldDef::str(QStringLiteral("LIS"), 20), FieldDef::str(QStringLiteral("CODCLI"), 20),
                 FieldDef::str(QStringLiteral("DESCSCO"), 40), perc("SC1"), perc("SC2"), perc("SC3"), perc("SC4"),
                 perc("SC5"), perc("SCACC"), FieldDef::of(QStringLiteral("TIPO"), FieldType::Integer),
                 FieldDef::of(QStringLiteral("PREZZO"), FieldType::Float),
                 FieldDef::of(QStringLiteral("MOLT"), FieldType::Integer),
                 FieldDef::of(QStringLiteral("DATAULT"), FieldType::Date), FieldDef::str(QStringLiteral("APPLY_EXTRA"), 1)});
}

// Passes discount progress to the window's bar when the hook is set.
void TImportaBrenti::sconti(qint64 pos, qint64 max) {
    if (BarraSconti) BarraSconti(pos, max);
}

} // namespace kelvara
