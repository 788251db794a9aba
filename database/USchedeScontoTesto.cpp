/*
 * Converts rows of SCHEDESCONTO to and from the exchange text. Writing goes field by field in the
 * order of ColonneTestoScheda: texts pass through TestoPerCampo, percentages through
 * PercentualeInTesto, and the row is closed with "|". Reading splits on "|" and then on ";", pads
 * each row to 26 fields and turns each number field back with PercentualeDaTesto. valori() gives
 * the same 26 values in the same order for the writer's statement, so the column list, the writer,
 * the reader and valori() must change together.
 */
#include "database/USchedeScontoTesto.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

const std::array<const char*, 26>& ColonneTestoScheda() {
    static const std::array<const char*, 26> c = {
        "IDSCHEDA", "LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO", "SC1",  "SC2",  "SC3",
        "SC4",      "SC5",     "SCACC", "SUBSTBASE", "SCE1", "SCE2",    "SCE3", "SCE4", "SCE5",
        "SCEACC",   "SUBSTEXTRA", "RIC1", "RIC2", "RIC3", "RIC4",      "RIC5", "RICACC"};
    return c;
}

QVariantList RigaTestoScheda::valori() const {
    QVariantList v{idScheda, listino, sigla, famsco, famstat, articolo};
    for (double x : sc) v << x;
    v << substBase;
    for (double x : sce) v << x;
    v << substExtra;
    for (double x : ric) v << x;
    return v;
}

QString PercentualeInTesto(double percentuale) {
    if (!std::isfinite(percentuale)) return QStringLiteral("0");
    // The default rounding mode sends an exact half to the even integer.
    const double r = std::nearbyint(percentuale * 100.0);
    // Past about 2^53 (9.007e15) a double no longer holds every integer exactly, so such values,
    // like infinities and NaN, are written as 0.
    if (std::fabs(r) > 9.0e15) return QStringLiteral("0");
    return QString::number(static_cast<qint64>(r));
}

double PercentualeDaTesto(const QString& campo) {
    // Capping the text at 18 digits keeps every match inside qint64, so toLongLong succeeds on
    // anything that matched. A decimal text such as "12,5" does not match and reads as 0.
    static const QRegularExpression intero(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    const QString t = campo.trimmed();
    if (!intero.match(t).hasMatch()) return 0.0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // For example, "1450" gives 14.5 and "-12" gives -0.12.
    return ok ? double(n) / 100.0 : 0.0;
}

QString TestoPerCampo(const QString& valore) {
    QString t = valore.trimmed();
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    t.replace(QLatin1Char('|'), QLatin1Char(','));
    return t;
}

QString ScriviRigaTestoScheda(const RigaTestoScheda& r) {
    QString s;
    auto testo = [&](const QString& v) { s += TestoPerCampo(v) + QLatin1Char(';'); };
    auto numero = [&](double v) { s += PercentualeInTesto(v) + QLatin1Char(';'); };
    testo(r.idScheda);
    testo(r.listino);
    testo(r.sigla);
    testo(r.famsco);
    testo(r.famstat);
    testo(r.articolo);
    for (double x : r.sc) numero(x);
    testo(r.substBase);
    for (double x : r.sce) numero(x);
    testo(r.substExtra);
    for (double x : r.ric) numero(x);
    // Every row, the last one included, ends with "|" after its 26th ";".
    s += QLatin1Char('|');
    return s;
}

std::vector<RigaTestoScheda> LeggiTestoSchedaSconti(const QString& testo) {
    std::vector<RigaTestoScheda> righe;
    const QStringList parti = testo.split(QLatin1Char('|'));
    for (const QString& parte : parti) {
        const QString riga = parte.trimmed();
        if (riga.isEmpty()) continue;
        QStringList f = riga.split(QLatin1Char(';'));
        for (QString& x : f) x = x.trimmed();
        while (f.size() < 26) f << QString();
        RigaTestoScheda r;
        // Width cuts: 25 for the sheet, 50 for the list group and the article, 5 for the code, 18
        // for each family and 1 for the two substitution flags.
        r.idScheda = f[0].left(25);
        r.listino = f[1].left(50);
        r.sigla = f[2].left(5);
        r.famsco = f[3].left(18);
        r.famstat = f[4].left(18);
        r.articolo = f[5].left(50);
        for (int i = 0; i < 6; ++i) r.sc[i] = PercentualeDaTesto(f[6 + i]);
        r.substBase = f[12].left(1);
        for (int i = 0; i < 6; ++i) r.sce[i] = PercentualeDaTesto(f[13 + i]);
        r.substExtra = f[19].left(1);
        for (int i = 0; i < 6; ++i) r.ric[i] = PercentualeDaTesto(f[20 + i]);
        righe.push_back(std::move(r));
    }
    return righe;
}
