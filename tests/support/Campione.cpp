/*
 * Builds the five sample makers' catalogues in memory and writes them out as the wholesaler's
 * fixed-width files and the maker's Metel archives. Each maker function fills a MarcaCampione
 * through a Catalogo, which numbers the EANs and article numbers. MarcheCampione builds the list
 * once and keeps it, and the tests and the writers read the same articles from it. ScriviCampione
 * checks every text width before it writes anything, then writes the wholesaler's folder and then
 * the maker's folder, and it stops at the first error.
 */
#include "tests/support/Campione.h"

#include "platform/text/ItFormat.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/MetelFixture.h"

#include <QDir>
#include <QVariant>
#include <cmath>
#include <tuple>

namespace kvtest {

namespace {

// Rounds to whole cents so that both layouts carry the same price, e.g. 14.90 * 1.035 = 15.4215 ->
// 1542.15 -> 1542 -> 15.42.
double centesimi(double v) { return std::round(v * 100.0) / 100.0; }

// Adds a maker's articles one family at a time, numbering their EANs and the wholesaler's
// article numbers.
class Catalogo {
public:
    // Keeps a reference to `m`, so the maker must outlive the Catalogo. `numero` leads every
    // article number and `prefissoEan` (five digits here) sits inside every EAN.
    Catalogo(MarcaCampione& m, int numero, const QString& prefissoEan) : m_(m), numero_(numero), ean_(prefissoEan) {}
    // Sets the class and description that the following articolo calls copy; an article added
    // before the first call gets empty ones.
    void famiglia(const QString& classe, const QString& descrizione) {
        classe_ = classe;
        famiglia_ = descrizione;
    }
    void articolo(const QString& codice, const QString& breve, const QString& lunga, double prezzo,
                  const QString& um = QStringLiteral("PZ"), int confezione = 1) {
        // The counter is raised first, so the first article is 1. It is not reset by famiglia, so
        // numbers run on across a maker's families.
        ++n_;
        ArticoloCampione a;
        a.codice = codice;
        a.descrizione = breve;
        // An empty long description falls back to the short one, so the Metel description is never
        // shorter than the wholesaler's.
        a.descrizioneMetel = lunga.isEmpty() ? breve : lunga;
        a.um = um;
        a.confezione = confezione;
        a.prezzo = centesimi(prezzo);
        // "80" + five-digit prefix + counter padded to five digits gives twelve digits, e.g. the
        // first breaker is "80" + "31245" + "00001" = "803124500001".
        const QString dodici = QStringLiteral("80") + ean_ + QStringLiteral("%1").arg(n_, 5, 10, QLatin1Char('0'));
        a.ean = dodici + CifraControlloEAN(dodici);
        a.classe = classe_;
        a.famiglia = famiglia_;
        // Maker number, then the counter padded to eight digits: maker 1, article 1 ->
        // "100000001", nine digits while the maker number has one digit.
        a.articolo = QStringLiteral("%1%2").arg(numero_).arg(n_, 8, 10, QLatin1Char('0'));
        // Every 17th article gets "01" and every other 29th gets "02"; the 17 test comes first, so
        // 493 gets "01". All the rest stay empty.
        a.stato = n_ % 17 == 0 ? QStringLiteral("01") : n_ % 29 == 0 ? QStringLiteral("02") : QString();
        m_.articoli << a;
    }

private:
    MarcaCampione& m_;
    int numero_;
    QString ean_, classe_, famiglia_;
    // Shared by both numberings, so an article's EAN and article number always carry the same
    // counter.
    int n_ = 0;
};

// A section in tenths of a square millimetre for the codes ("2,5" -> "025").
QString decimi(const QString& sezione) {
    // The section is multiplied by ten and padded to three digits: "1" -> "010", "16" -> "160",
    // "19,2" -> "192". Codes then hold no comma.
    return QStringLiteral("%1").arg(qRound(kv::it::parseNumber(sezione) * 10), 3, 10, QLatin1Char('0'));
}

// Breakers: 4 pole types x 8 currents x 2 breaking capacities, 2 x 3 x 2 x 2 residual-current
// devices and 6 x 2 combined devices, 100 articles in all, with a list 2 days old.
MarcaCampione Interruttori() {
    MarcaCampione m{"EP", "EMP", "ELETTROMECCANICA PADANA SPA", "EMP001", 2, {}};
    Catalogo c(m, 1, "31245");
    c.famiglia("MT", "INTERRUTTORI MAGNETOTERMICI");
    struct Poli { const char* testo; const char* codice; double base; };
    // `base` is the price of the 6 A, 4,5 kA breaker of each pole type, and the loop below scales
    // it.
    const Poli poli[] = {{"1P+N", "1N", 14.90}, {"2P", "2P", 31.60}, {"3P", "3P", 47.20}, {"4P", "4P", 63.80}};
    const int correnti[] = {6, 10, 16, 20, 25, 32, 40, 63};
    // Loop order fixes the numbering: pole type, then current, then capacity. So "MT1N06C45" is
    // article 1 and "MT1N06C60" is article 2.
    for (const Poli& p : poli)
        for (int i = 0; i < 8; ++i)
            for (const auto& [potere, codice, fattore] : {std::tuple{"4,5KA", "45", 1.0}, std::tuple{"6KA", "60", 1.22}}) {
                // The text repeats in both descriptions, with only "INTERRUTTORE " prefixed to the
                // Metel one.
                const QString corpo = QStringLiteral("MAGNETOTERMICO %1 %2A %3 CURVA C").arg(p.testo).arg(correnti[i]).arg(potere);
                // Each step of current adds 3.5% and 63 A adds another 30%. For 1P+N 16A 6KA (i =
                // 2): 14.90 * 1.07 * 1.22 = 19.45 after centesimi. Its code is "MT1N16C60", and
                // the 4,5 kA twin "MT1N16C45" carries the customer's net price.
                c.articolo(QStringLiteral("MT%1%2C%3").arg(p.codice).arg(correnti[i], 2, 10, QLatin1Char('0')).arg(codice),
                           corpo, QStringLiteral("INTERRUTTORE ") + corpo, p.base * (1 + 0.035 * i + (i == 7 ? 0.3 : 0)) * fattore);
            }
    c.famiglia("DF", "INTERRUTTORI DIFFERENZIALI");
    // Codes join poles, rated current, sensitivity code and type, e.g. "DF2P4003AC".
    for (const auto& [poli2, base] : {std::pair{"2P", 48.50}, std::pair{"4P", 96.00}})
        for (int in : {25, 40, 63})
            for (const auto& [idn, codIdn] : {std::pair{"30MA", "03"}, std::pair{"300MA", "30"}})
                for (const auto& [tipo, fattore] : {std::pair{"AC", 1.0}, std::pair{"A", 1.35}}) {
                    const QString dati = QStringLiteral("%1 %2A %3 TIPO %4").arg(poli2).arg(in).arg(idn).arg(tipo);
                    // The current raises the base by (in - 25) / 80, so 40 A adds 18.75%. For 2P
                    // 40A 30MA AC: 48.50 * 1.1875 = 57.59375 -> 57.59.
                    c.articolo(QStringLiteral("DF%1%2%3%4").arg(poli2).arg(in).arg(codIdn).arg(tipo),
                               QStringLiteral("DIFFERENZIALE PURO ") + dati, QStringLiteral("INTERRUTTORE DIFFERENZIALE ") + dati,
                               base * (1 + (in - 25) / 80.0) * fattore * (idn[1] == u'0' ? 1.0 : 0.92));
                }
    c.famiglia("MD", "MAGNETOTERMICI DIFFERENZIALI");
    // Price (62 + 0.45 per ampere) times the type factor, e.g. 16A type A: (62 + 7.2) * 1.3 =
    // 89.96.
    for (int in : {6, 10, 16, 20, 25, 32})
        for (const auto& [tipo, fattore] : {std::pair{"AC", 1.0}, std::pair{"A", 1.3}})
            c.articolo(QStringLiteral("MD1N%1%2").arg(in, 2, 10, QLatin1Char('0')).arg(tipo),
                       QStringLiteral("MAGNETOTERM. DIFF. 1P+N %1A 30MA TIPO %2").arg(in).arg(tipo),
                       QStringLiteral("MAGNETOTERMICO DIFFERENZIALE 1P+N %1A 30MA TIPO %2").arg(in).arg(tipo),
                       (62.0 + in * 0.45) * fattore);
    return m;
}

// Wiring devices: ten devices in three colours and four plates in three colours, 42 articles, with
// a list 5 days old.
MarcaCampione SerieCivile() {
    MarcaCampione m{"DM", "DOM", "DOMOTICA MERIDIANA SPA", "DOM001", 5, {}};
    Catalogo c(m, 2, "31876");
    struct Colore { const char* lettera; const char* maschile; const char* femminile; double fattore; };
    // The colour factor raises anthracite and grey by 8%. The feminine form agrees with the nouns
    // flagged `femminile` (the sockets).
    const Colore colori[] = {{"B", "BIANCO", "BIANCA", 1.0}, {"N", "ANTRACITE", "ANTRACITE", 1.08}, {"G", "GRIGIO", "GRIGIA", 1.08}};
    struct Apparecchio { const char* breve; const char* lungo; bool femminile; double prezzo; };
    const Apparecchio apparecchi[] = {
        {"INTERRUTTORE 1P 16A 1 MODULO", "INTERRUTTORE UNIPOLARE 1P 16A 1 MODULO", false, 3.95},
        {"DEVIATORE 1P 16A 1 MODULO", "", false, 4.60},
        {"INVERTITORE 1P 16A 1 MODULO", "", false, 9.80},
        {"PULSANTE 1P NA 10A 1 MODULO", "", false, 4.85},
        {"PRESA BIPASSO 2P+T 10/16A 1 MOD.", "PRESA BIPASSO 2P+T 10/16A 1 MODULO", true, 4.20},
        {"PRESA SCHUKO 2P+T 16A 2 MODULI", "PRESA SCHUKO BIVALENTE 2P+T 16A 2 MODULI", true, 9.40},
        {"PRESA USB A+C 3A 1 MODULO", "PRESA USB TIPO A+C 5V 3A 1 MODULO", true, 27.50},
        {"TAPPO COPRIFORO 1 MODULO", "", false, 1.10},
        {"CRONOTERMOSTATO 2 MODULI", "CRONOTERMOSTATO DA INCASSO 2 MODULI", false, 118.00},
        {"RIVELATORE PRESENZA IR 1 MOD.", "RIVELATORE DI PRESENZA IR 1 MODULO", false, 54.00},
    };
    c.famiglia("SC", "SERIE CIVILE");
    int n = 0;
    for (const Apparecchio& a : apparecchi) {
        ++n;
        for (const Colore& k : colori) {
            const QString colore = QLatin1String(a.femminile ? k.femminile : k.maschile);
            // Colour names over seven letters become six letters and a dot, so "ANTRACITE" ->
            // "ANTRAC.". "PRESA BIPASSO 2P+T 10/16A 1 MOD." (32) + space + "ANTRAC." (7) is
            // exactly 40; the full name would fail Verifica.
            const QString breve = QLatin1String(a.breve) + u' ' + (colore.size() > 7 ? colore.left(6) + u'.' : colore);
            // An empty long text falls back to the short one, and the Metel description always
            // carries the full colour name.
            const QString lungo = QLatin1String(*a.lungo ? a.lungo : a.breve) + u' ' + colore;
            // `n` counts devices, not articles, so the three colours of a device share a number:
            // the first white switch is "22001.B", which has a customer net price.
            c.articolo(QStringLiteral("22%1.%2").arg(n, 3, 10, QLatin1Char('0')).arg(k.lettera), breve, lungo, a.prezzo * k.fattore);
        }
    }
    c.famiglia("PL", "PLACCHE");
    for (int moduli : {2, 3, 4, 7})
        for (const Colore& k : colori)
            c.articolo(QStringLiteral("22P%1.%2").arg(moduli, 2, 10, QLatin1Char('0')).arg(k.lettera),
                       QStringLiteral("PLACCA %1 MODULI TECNOPOLIMERO").arg(moduli),
                       QStringLiteral("PLACCA %1 MODULI IN TECNOPOLIMERO %2").arg(moduli).arg(k.femminile),
                       (2.40 + moduli * 0.85) * k.fattore);
    // Plates are numbered after the 30 devices, continuing the same counter.
    return m;
}

// Cables sold by the metre ("MT"): 20 FG16, 30 FS17, 12 FROR and 3 data cables, with a list 9 days
// old.
MarcaCampione Cavi() {
    MarcaCampione m{"CT", "CTV", "CAVITALIA SPA", "CTV001", 9, {}};
    Catalogo c(m, 3, "32017");
    const QString mt = QStringLiteral("MT");
    c.famiglia("FG", "CAVI ENERGIA FG16");
    for (int poli : {2, 3, 4, 5})
        for (const char* s : {"1,5", "2,5", "4", "6", "10"}) {
            const QString sezione = QLatin1String(s);
            // Two-core cables are "X", others "G" (with earth), so "2X1,5" or "3G2,5". The code
            // uses decimi instead, e.g. "FG3G025".
            const QString formazione = QStringLiteral("%1%2%3").arg(poli).arg(QChar(poli == 2 ? u'X' : u'G')).arg(sezione);
            // Price 0.30 plus 0.21 per mm² per core, e.g. 2X1,5: 0.30 + 0.21 * 1.5 * 2 = 0.93 per
            // metre.
            c.articolo(QStringLiteral("FG%1%2%3").arg(poli).arg(QChar(poli == 2 ? u'X' : u'G')).arg(decimi(sezione)),
                       QStringLiteral("CAVO FG16OR16 0,6/1KV ") + formazione,
                       QStringLiteral("CAVO FG16OR16 0,6/1KV %1 MMQ CPR CCA").arg(formazione),
                       0.30 + 0.21 * kv::it::parseNumber(sezione) * poli, mt);
        }
    c.famiglia("FS", "CAVI UNIPOLARI FS17");
    struct Colore { const char* sigla; const char* nome; };
    const Colore colori[] = {{"N", "NERO"}, {"BL", "BLU"}, {"M", "MARRONE"}, {"GR", "GRIGIO"}, {"GV", "GIALLOVERDE"}};
    for (const char* s : {"1,5", "2,5", "4", "6", "10", "16"})
        for (const Colore& k : colori) {
            const QString sezione = QLatin1String(s);
            // Packages of 100 metres. Code is section then colour, so 1,5 black is "FS015N", which
            // carries a general net price.
            c.articolo(QStringLiteral("FS%1%2").arg(decimi(sezione)).arg(k.sigla),
                       QStringLiteral("CAVO FS17 450/750V 1X%1 %2").arg(sezione).arg(k.nome),
                       QStringLiteral("CAVO UNIPOLARE FS17 450/750V 1X%1 %2").arg(sezione).arg(k.nome),
                       0.09 + 0.085 * kv::it::parseNumber(sezione), mt, 100);
        }
    c.famiglia("FR", "CAVI MULTIPOLARI FROR");
    for (int poli : {2, 3, 4, 5})
        for (const char* s : {"1", "1,5", "2,5"}) {
            const QString sezione = QLatin1String(s);
            const QString formazione = QStringLiteral("%1%2%3").arg(poli).arg(QChar(poli == 2 ? u'X' : u'G')).arg(sezione);
            // Same code scheme as FG16 but "FR", and the packages are 100 metres.
            c.articolo(QStringLiteral("FR%1%2%3").arg(poli).arg(QChar(poli == 2 ? u'X' : u'G')).arg(decimi(sezione)),
                       QStringLiteral("CAVO FROR 450/750V ") + formazione,
                       QStringLiteral("CAVO MULTIPOLARE FROR 450/750V %1 MMQ").arg(formazione),
                       0.22 + 0.19 * kv::it::parseNumber(sezione) * poli, mt, 100);
        }
    c.famiglia("DA", "CAVI DATI");
    // Data cables come in 305-metre coils, so confezione, the list multiple, is 305.
    for (const auto& [cat, prezzo] : {std::pair{"5E", 0.32}, std::pair{"6", 0.45}, std::pair{"6A", 0.78}})
        c.articolo(QStringLiteral("UTP%1").arg(cat), QStringLiteral("CAVO UTP CAT.%1 4 COPPIE LSZH").arg(cat),
                   QStringLiteral("CAVO DATI UTP CAT.%1 4 COPPIE LSZH MATASSA 305M").arg(cat), prezzo, mt, 305);
    return m;
}

// LED lighting: 24 lamps, 8 ceiling fittings, 4 panels, 6 tubes, 10 floodlights and 4 strips, 56
// articles, with a list 1 day old. Only this maker gets WEEE fees in the Metel files.
MarcaCampione Illuminazione() {
    MarcaCampione m{"LV", "LUV", "LUMIVERDE ILLUMINAZIONE SRL", "LUV001", 1, {}};
    Catalogo c(m, 4, "32450");
    c.famiglia("LA", "LAMPADE LED");
    struct Forma { const char* nome; const char* codice; QList<std::pair<int, int>> potenze; double base; };
    // Each shape lists its (watts, lumens) pairs; the lumens appear only in the descriptions.
    const Forma forme[] = {{"A60 E27", "A60", {{6, 470}, {9, 806}, {12, 1055}, {15, 1521}}, 2.40},
                           {"P45 E14", "P45", {{5, 470}, {7, 806}}, 2.90},
                           {"GU10", "G10", {{4, 350}, {6, 500}}, 3.10}};
    for (const Forma& f : forme)
        for (const auto& [w, lm] : f.potenze)
            for (const char* k : {"2700", "4000", "6500"}) {
                const QString dati = QStringLiteral("%1 %2W %3K %4LM").arg(f.nome).arg(w).arg(k).arg(lm);
                // Only the first two digits of the colour temperature enter the code, e.g. A60 9W
                // 2700K -> "LEDA60-9W-27". Its price is 2.40 + 0.25 * 9 = 4.65.
                c.articolo(QStringLiteral("LED%1-%2W-%3").arg(f.codice).arg(w).arg(QLatin1String(k).left(2)),
                           QStringLiteral("LAMPADA LED ") + dati, QStringLiteral("LAMPADA LED ") + dati + QStringLiteral(" 230V"),
                           f.base + 0.25 * w);
            }
    c.famiglia("AP", "APPARECCHI LED");
    for (int w : {12, 18, 24, 36})
        for (const char* k : {"3000", "4000"})
            c.articolo(QStringLiteral("PLF%1W%2").arg(w).arg(QLatin1String(k).left(2)),
                       QStringLiteral("PLAFONIERA LED IP65 %1W %2K %3LM").arg(w).arg(k).arg(w * 100),
                       QStringLiteral("PLAFONIERA LED STAGNA IP65 %1W %2K %3LM").arg(w).arg(k).arg(w * 100), 18.0 + 1.1 * w);
    for (const auto& [w, k] : {std::pair{36, "3000"}, std::pair{36, "4000"}, std::pair{40, "4000"}, std::pair{40, "6500"}})
        c.articolo(QStringLiteral("PAN6060-%1W%2").arg(w).arg(QLatin1String(k).left(2)),
                   QStringLiteral("PANNELLO LED 60X60 %1W %2K UGR<19").arg(w).arg(k),
                   QStringLiteral("PANNELLO LED DA INCASSO 60X60 %1W %2K UGR<19").arg(w).arg(k), 31.0 + 0.5 * w);
    for (const auto& [cm, w] : {std::pair{60, 9}, std::pair{120, 18}, std::pair{150, 24}})
        for (const char* k : {"4000", "6500"})
            c.articolo(QStringLiteral("T8-%1-%2").arg(cm).arg(QLatin1String(k).left(2)),
                       QStringLiteral("TUBO LED T8 G13 %1CM %2W %3K").arg(cm).arg(w).arg(k), QString(), 4.20 + 0.3 * w);
    for (int w : {10, 20, 30, 50, 100})
        for (const char* colore : {"NERO", "BIANCO"})
            c.articolo(QStringLiteral("PRJ%1%2").arg(w, 3, 10, QLatin1Char('0')).arg(QLatin1Char(colore[0])),
                       QStringLiteral("PROIETTORE LED IP65 %1W 4000K %2").arg(w).arg(colore),
                       QStringLiteral("PROIETTORE LED DA ESTERNO IP65 %1W 4000K %2").arg(w).arg(colore), 9.5 + 0.62 * w);
    for (const auto& [wm, k] : {std::pair{"4,8", "3000"}, std::pair{"9,6", "3000"}, std::pair{"14,4", "4000"}, std::pair{"19,2", "4000"}})
        c.articolo(QStringLiteral("STR24-%1-%2").arg(decimi(QLatin1String(wm))).arg(QLatin1String(k).left(2)),
                   QStringLiteral("STRISCIA LED 5M 24V %1W/M %2K IP20").arg(wm).arg(k), QString(),
                   14.0 + 2.1 * kv::it::parseNumber(QLatin1String(wm)));
    return m;
}

// Conduits and boxes: 27 tubes and trunking, 9 boxes and 9 accessories, 45 articles, with a list
// 12 days old.
MarcaCampione Canalizzazioni() {
    MarcaCampione m{"TS", "TSR", "TUBISERRA SRL", "TSR001", 12, {}};
    Catalogo c(m, 5, "32893");
    const QString mt = QStringLiteral("MT");
    c.famiglia("TC", "TUBI E CANALI");
    for (int d : {16, 20, 25, 32, 40})
        for (const char* colore : {"GRIGIO", "NERO", "BLU"}) {
            // Rolls are 50 m up to 25 mm diameter and 25 m above. The roll length is both the
            // package and the text, e.g. "CP20G" in 50 m rolls.
            const int rotolo = d <= 25 ? 50 : 25;
            c.articolo(QStringLiteral("CP%1%2").arg(d).arg(QLatin1Char(colore[0])),
                       QStringLiteral("TUBO CORRUGATO PESANTE D.%1 %2").arg(d).arg(colore),
                       QStringLiteral("TUBO CORRUGATO PESANTE D.%1 MM %2 ROTOLO %3M").arg(d).arg(colore).arg(rotolo),
                       0.18 + 0.012 * d, mt, rotolo);
        }
    for (int d : {16, 20, 25, 32, 40, 50})
        c.articolo(QStringLiteral("RG%1").arg(d), QStringLiteral("TUBO RIGIDO PVC D.%1 BARRA 3M GRIGIO").arg(d), QString(),
                   0.35 + 0.028 * d, mt, 3);
    for (const char* s : {"25X17", "40X17", "40X25", "60X40", "80X40", "100X60"}) {
        const QString misura = QLatin1String(s);
        // The two sides of "AxB" give an area that drives the price: "40X25" -> 1000 -> 1.10 +
        // 1000 / 900 = 2.21. Its code drops the X: "CN4025".
        const double area = kv::it::parseNumber(misura.section(u'X', 0, 0)) * kv::it::parseNumber(misura.section(u'X', 1, 1));
        c.articolo(QStringLiteral("CN") + QString(misura).remove(u'X'), QStringLiteral("CANALINA PVC %1 BIANCA BARRA 2M").arg(misura),
                   QStringLiteral("CANALINA PORTACAVI IN PVC %1 BIANCA BARRA 2M").arg(misura), 1.10 + area / 900.0, mt, 2);
    }
    c.famiglia("CS", "CASSETTE E SCATOLE");
    for (const auto& [misura, prezzo] : {std::pair{"80X80X40", 1.60}, std::pair{"100X100X50", 2.30}, std::pair{"150X110X70", 3.90},
                                         std::pair{"190X140X70", 5.40}, std::pair{"240X190X90", 8.70}, std::pair{"300X220X120", 13.20}})
        c.articolo(QStringLiteral("CD") + QString(QLatin1String(misura)).remove(u'X'),
                   QStringLiteral("CASSETTA DERIVAZIONE IP56 %1").arg(misura),
                   QStringLiteral("CASSETTA DI DERIVAZIONE STAGNA IP56 %1").arg(misura), prezzo);
    // The middle number is the module count shown in the descriptions, not the package, which
    // stays 1.
    for (const auto& [tipo, moduli, prezzo] : {std::tuple{"503", 3, 0.42}, std::tuple{"504", 4, 0.55}, std::tuple{"506", 7, 0.78}})
        c.articolo(QStringLiteral("SI%1").arg(tipo), QStringLiteral("SCATOLA DA INCASSO %1 %2 MODULI").arg(tipo).arg(moduli),
                   QStringLiteral("SCATOLA RETTANGOLARE DA INCASSO %1 %2 MODULI").arg(tipo).arg(moduli), prezzo);
    c.famiglia("AC", "ACCESSORI");
    // Raised once per call by the post-increment, so PG7 costs 0.38 and PG21 0.38 + 0.11 * 5 =
    // 0.93.
    int i = 0;
    for (const char* pg : {"PG7", "PG9", "PG11", "PG13", "PG16", "PG21"})
        c.articolo(QStringLiteral("PC") + QLatin1String(pg), QStringLiteral("PRESSACAVO %1 IP68 GRIGIO").arg(pg),
                   QStringLiteral("PRESSACAVO IN NYLON %1 IP68 GRIGIO").arg(pg), 0.38 + 0.11 * i++);
    for (int poli : {2, 3, 5})
        c.articolo(QStringLiteral("ML%1").arg(poli), QStringLiteral("MORSETTO A LEVA %1 POLI 0,2-4 MMQ").arg(poli), QString(),
                   0.24 + 0.07 * poli, QStringLiteral("PZ"), 50);
    return m;
}

// The brand-file price with two decimals. The Metel price calls the same formatter without the
// third argument.
QString prezzoGrossista(double v) { return kv::it::formatNumber(v, 2, true); }

// Each text within the width of its field, so that no file carries a word cut short.
QString Verifica(const QList<MarcaCampione>& marche) {
    // Answers the first article whose code (16), short description (40) or Metel description (50)
    // is too long, named by Metel code and maker's code such as "EMP MT1N16C45". The answer is
    // empty when all fit.
    for (const MarcaCampione& m : marche)
        for (const ArticoloCampione& a : m.articoli) {
            const QString chi = m.metel + QStringLiteral(" ") + a.codice;
            if (a.codice.size() > 16) return chi + QStringLiteral(": codice oltre 16 caratteri");
            if (a.descrizione.size() > 40) return chi + QStringLiteral(": descrizione oltre 40 caratteri: ") + a.descrizione;
            if (a.descrizioneMetel.size() > 50) return chi + QStringLiteral(": descrizione Metel oltre 50 caratteri");
        }
    return {};
}

// The discounts of list "L1", a few of list "L2" (skipped by a user of "L1"), the customer's.
QStringList ScontiGenerali(const QList<MarcaCampione>& marche) {
    // Percentages for list "L1" by class. A class missing from this table gets no discount lines,
    // and "." is the decimal point the discount layout uses.
    const QList<QPair<QString, QStringList>> sconti = {
        {"MT", {"50", "10"}}, {"DF", {"45", "10"}}, {"MD", {"45", "5"}}, {"SC", {"40"}}, {"PL", {"40", "5"}},
        {"FG", {"35"}},       {"FS", {"38"}},       {"FR", {"35"}},      {"DA", {"30"}}, {"LA", {"30", "10"}},
        {"AP", {"35"}},       {"TC", {"25", "10"}}, {"CS", {"25"}},      {"AC", {"20", "2.5"}}};
    QStringList righe;
    for (const MarcaCampione& m : marche) {
        // Reset for each maker, so each class is written once per maker, in the order its first
        // article appears, with that article's family description.
        QStringList viste;
        for (const ArticoloCampione& a : m.articoli) {
            if (viste.contains(a.classe)) continue;
            viste << a.classe;
            for (const auto& [classe, percentuali] : sconti)
                if (classe == a.classe) {
                    // Two lines per class: "L1" with the table's percentages and "L2" with a flat
                    // 30. Both have an empty customer, which makes them general discounts.
                    righe << RigaSconto(m.produttore, classe, kListinoCampione, QString(), a.famiglia, percentuali);
                    righe << RigaSconto(m.produttore, classe, QStringLiteral("L2"), QString(), a.famiglia, {"30"});
                }
        }
    }
    return righe;
}

QString scrivi(const QString& path, const QStringList& righe) {
    // Turns the writer's true/false into this file's convention: empty on success, otherwise a
    // message naming the path.
    return ScriviFileBrenti(path, righe) ? QString() : QStringLiteral("impossibile scrivere ") + path;
}

// Builds the six shared files once, then writes them and one brand price file per maker into each
// edition's folder. It stops at the first failure and leaves the files already written in place.
QString ScriviGrossista(const QString& cartella, const QList<MarcaCampione>& marche, const QDate& oggi) {
    QStringList marca, date;
    for (const MarcaCampione& m : marche) {
        marca << RigaMarca(m.marca, m.metel, m.ragsoc, m.produttore);
        // The list date is `oggi` minus the maker's `giorni`, e.g. nine days earlier for the
        // cables. Month and day are padded to two digits.
        const QDate d = DataListinoCampione(m, oggi);
        date << RigaDataListino(m.produttore, QString::number(d.year()), QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')),
                                QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')));
    }
    // Looks the article number up by brand code and maker's code. An unknown code yields an empty
    // number and so a net-price line with a blank article.
    auto articolo = [&](const QString& marcaCodice, const QString& codice) {
        const ArticoloCampione* a = ArticoloDelCampione(marcaCodice, codice);
        return a ? a->articolo : QString();
    };
    // General net prices of list "L1": the customer field is empty, and prices use a decimal comma
    // as their field requires.
    const QStringList netti = {
        RigaPrezzoNetto(articolo("LV", "LEDA60-9W-27"), QString(), kListinoCampione, "2,95", "10"),
        RigaPrezzoNetto(articolo("TS", "CP20G"), QString(), kListinoCampione, "0,29", "50"),
        RigaPrezzoNetto(articolo("CT", "FS015N"), QString(), kListinoCampione, "0,14", "100")};
    // Customer "C001" discounts for two classes, which also have general "L1" lines.
    const QStringList scontiCliente = {
        RigaSconto("EMP001", "MT", kListinoCampione, kClienteCampione, "INTERRUTTORI MAGNETOTERMICI", {"55", "10", "5"}),
        RigaSconto("LUV001", "AP", kListinoCampione, kClienteCampione, "APPARECCHI LED", {"40"})};
    // Customer "C001" net prices; only the first passes a flag, and the second passes the multiple
    // "0".
    const QStringList nettiCliente = {
        RigaPrezzoNetto(articolo("EP", "MT1N16C45"), kClienteCampione, kListinoCampione, "6,90", "1", "F"),
        RigaPrezzoNetto(articolo("DM", "22001.B"), kClienteCampione, kListinoCampione, "2,10", "0")};
    // The customer files take the customer code into their names: "JOC001.txt" and "JPNC001.txt".
    const QList<QPair<QString, QStringList>> file = {{"MARCA.txt", marca},
                                                     {"LISTINO.TXT", date},
                                                     {"JO00000.txt", ScontiGenerali(marche)},
                                                     {"JPN000000.txt", netti},
                                                     {"JO" + kClienteCampione + ".txt", scontiCliente},
                                                     {"JPN" + kClienteCampione + ".txt", nettiCliente}};
    // The same files for every wholesaler edition.
    for (const char* edizione : {"BRENTI", "KORMEL", "DRAVO"}) {
        // Each edition gets "<cartella>/lis/<edition>/", and ScriviFileBrenti makes the folder.
        const QString sito = cartella + QStringLiteral("/lis/") + QLatin1String(edizione) + u'/';
        for (const auto& [nome, righe] : file)
            if (const QString e = scrivi(sito + nome, righe); !e.isEmpty()) return e;
        for (const MarcaCampione& m : marche) {
            QStringList righe;
            for (const ArticoloCampione& a : m.articoli) {
                ArticoloBrenti b;
                b.articolo = a.articolo;
                b.marca = m.marca;
                b.metel = m.metel;
                b.codice = a.codice;
                b.descrizione = a.descrizione;
                b.produttore = m.produttore;
                b.classe = a.classe;
                // Multiple and minimum both take the package size, so cable in 100 m coils has
                // multiple and minimum 100. The VAT rate keeps the struct's "22".
                b.prezzo = prezzoGrossista(a.prezzo);
                b.multiplo = QString::number(a.confezione);
                b.um = a.um;
                b.minimo = QString::number(a.confezione);
                b.ean = a.ean;
                // Copied even when empty, which replaces the struct's default "01"; most articles
                // go out with a blank state.
                b.stato = a.stato;
                righe << RigaArticoloBrenti(b);
            }
            // One file per maker named by brand code, e.g. "VOVAZEP.txt".
            if (const QString e = scrivi(sito + QStringLiteral("VOVAZ") + m.marca + QStringLiteral(".txt"), righe); !e.isEmpty())
                return e;
        }
    }
    return {};
}

// For each maker, writes a Metel archive of its articles and collects one company row; the
// companies' archive is written after all the makers' archives succeed.
QString ScriviProduttore(const QString& cartella, const QList<MarcaCampione>& marche, const QDate& oggi) {
    const QString metel = cartella + QStringLiteral("/Downloads/orviklis/Metel2");
    QList<QVariantList> aziende;
    for (const MarcaCampione& m : marche) {
        const QDate d = DataListinoCampione(m, oggi);
        // The list number is year and two-digit month of the list date, also used as NLISTINO in
        // every article row.
        const QString numero = QStringLiteral("%1/%2").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0'));
        QVariantList azienda = RigaAzienda(m.metel, m.ragsoc, d);
        // The company row is built first and its NLISTINO column, found by header name, is then
        // overwritten with the same number the articles carry.
        azienda[IntestazioniAziende().indexOf(QStringLiteral("NLISTINO"))] = numero;
        aziende << azienda;
        // The one date text fills the update, change and start dates of every row of the maker.
        const QString data = kv::it::formatDate(d);
        QStringList righe;
        for (const ArticoloCampione& a : m.articoli) {
            // Depends only on the maker, so every lighting article gets the 0,12 WEEE fee with
            // quantity 1 and "S", and all others get 0,00, 0 and "N".
            const bool lampada = m.metel == QLatin1String("LUV");
            // The row is given as column name and value pairs, and the class also feeds the
            // statistical family, prefixed by the Metel code (e.g. "LUVLA").
            righe << RigaMET({{"SIGLACODICE", m.metel + a.codice},
                              {"SIGLA", m.metel},
                              {"CODICE", a.codice},
                              {"QUALIFBARCODE", "E"},
                              {"EAN", a.ean},
                              {"DESCRIZIONE", a.descrizioneMetel},
                              {"UM", a.um},
                              {"NPEZZI", QString::number(a.confezione)},
                              {"PRZPUBBLICO", kv::it::formatNumber(a.prezzo, 2)},
                              {"RAEE", lampada ? QStringLiteral("0,12") : QStringLiteral("0,00")},
                              {"QTARAEE", lampada ? QStringLiteral("1") : QStringLiteral("0")},
                              {"RAEEVISIBLE", lampada ? QStringLiteral("S") : QStringLiteral("N")},
                              {"ULTAGGIORNAMENTO", data},
                              {"COD_FAMSCO", a.classe},
                              {"FAMSCO", a.famiglia},
                              {"COD_FAMSTAT", m.metel + a.classe},
                              {"FAMSTAT", a.famiglia},
                              {"LEADTIME", "2"},
                              {"PRODUTTORE", m.ragsoc},
                              {"VALUTA", "EUR"},
                              {"KIT", "N"},
                              {"NLISTINO", numero},
                              {"DESCLISTINO", QStringLiteral("LISTINO PREZZI %1").arg(d.year())},
                              {"DATAVAR", data},
                              {"DATADECOR", data}});
        }
        // An empty answer from the archive writer counts as failure and stops before the
        // companies' archive.
        if (ScriviZipMET(metel, m.metel, righe).isEmpty()) return QStringLiteral("impossibile scrivere l'archivio di ") + m.metel;
    }
    // Reached only when every maker's archive was written.
    if (ScriviZipAziende(metel, IntestazioniAziende(), aziende).isEmpty())
        return QStringLiteral("impossibile scrivere l'elenco dei produttori");
    return {};
}

} // namespace

// Weights alternate 1, 3 from the first digit and the check digit tops the sum up to a multiple of
// ten. The outer % 10 turns 10 into 0. "803124500001" sums to 36, so it gives 4 and the EAN
// "8031245000014". Characters are not checked to be digits.
QChar CifraControlloEAN(const QString& dodiciCifre) {
    int somma = 0;
    for (int i = 0; i < dodiciCifre.size(); ++i) somma += (dodiciCifre[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return QChar(u'0' + (10 - somma % 10) % 10);
}

const QList<MarcaCampione>& MarcheCampione() {
    // Built on the first call only; later calls return the same list, and the pointers
    // ArticoloDelCampione hands out point into it for the rest of the run.
    static const QList<MarcaCampione> marche = {Interruttori(), SerieCivile(), Cavi(), Illuminazione(), Canalizzazioni()};
    return marche;
}

const ArticoloCampione* ArticoloDelCampione(const QString& sigla, const QString& codice) {
    for (const MarcaCampione& m : MarcheCampione()) {
        // Either code selects the maker, so "EP" and "EMP" find the same articles; the first
        // article with the code is returned.
        if (m.marca != sigla && m.metel != sigla) continue;
        for (const ArticoloCampione& a : m.articoli)
            if (a.codice == codice) return &a;
    }
    return nullptr;
}

// `giorni` is subtracted, so a maker with 12 days has a list dated twelve days before `oggi`.
QDate DataListinoCampione(const MarcaCampione& m, const QDate& oggi) { return oggi.addDays(-m.giorni); }

QString ScriviCampione(const QString& cartella, const QDate& oggi) {
    const QList<MarcaCampione>& marche = MarcheCampione();
    // Widths are checked before any folder or file is made, so a text that is too long writes
    // nothing.
    if (const QString e = Verifica(marche); !e.isEmpty()) return e;
    // mkpath also succeeds when the folder already exists, and existing files are then
    // overwritten.
    if (!QDir().mkpath(cartella)) return QStringLiteral("impossibile creare ") + cartella;
    // The wholesaler's files come first; if they fail, the maker's archives are not attempted.
    if (const QString e = ScriviGrossista(cartella + u'/' + kCartellaGrossista, marche, oggi); !e.isEmpty()) return e;
    return ScriviProduttore(cartella + u'/' + kCartellaProduttore, marche, oggi);
}

} // namespace kvtest
