#include "database/UFunzioniUtili_Numeri.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// The fractional part, with the sign of its argument (the integer part truncates toward zero).
double frac(double s) { return s - std::trunc(s); }

constexpr double kSoglia = 0.0000001;

// v × 10^n worked out on the decimal text of v with `cifre` significant digits: the exponent of
// the text moves by n and the text is read back, so the result is the double nearest to the
// decimal product (1.005 × 100 gives 100.5, where the binary product is 100.49999999999999).
double scalaDecimale(double v, int n, int cifre) {
    if (!std::isfinite(v) || v == 0) return v;
    char testo[64];
    const auto scritto = std::to_chars(testo, testo + sizeof testo, v, std::chars_format::scientific, cifre - 1);
    if (scritto.ec != std::errc()) return v;
    char* e = std::find(testo, scritto.ptr, 'e');
    if (e == scritto.ptr) return v;
    int esponente = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), scritto.ptr, esponente);
    const auto nuovo = std::to_chars(e + 1, testo + sizeof testo, esponente + n);
    double r = v;
    const auto letto = std::from_chars(testo, nuovo.ptr, r);
    if (letto.ec == std::errc::result_out_of_range) return v * std::pow(10.0, n);
    return r;
}

} // namespace

double Arrotonda(double& x, int decimali, const QString& modo) {
    // Prices are decimal: the value is taken as written with 15 significant digits, so a half
    // as written is a half whatever its binary neighbour.
    double s = scalaDecimale(x, decimali, 15);
    if (std::fabs(frac(s)) < kSoglia) s = std::trunc(s);
    const bool down = modo == QLatin1String("d"), up = modo == QLatin1String("e"), near = modo == QLatin1String("v");
    if (s >= 0) {
        if (down) s = s - frac(s);
        else if (up) {
            if (std::fabs(frac(s)) > kSoglia) s = s - frac(s) + 1;
        } else if (near) {
            if (std::fabs(frac(s)) > kSoglia) s = (s + 0.5) - frac(s + 0.5);
        }
    } else {
        if (down) {
            if (std::fabs(frac(s)) > kSoglia) s = s + frac(-s) - 1;
        } else if (up) {
            s = s + frac(-s);
        } else if (near) {
            // The mirror of the positive case: (s - 0.5) + frac(-s - 0.5) would send a value
            // between -0.5 and 0 to -1, since -s - 0.5 changes sign there.
            if (std::fabs(frac(s)) > kSoglia) s = -((-s + 0.5) - frac(-s + 0.5));
        }
    }
    // Back by the same decimal shift (17 digits keep every digit of s).
    x = decimali != 0 ? scalaDecimale(s, -decimali, 17) : s;
    return x;
}

double ApplicaPercentuale(const QString& segno, int decimali, const QString& modo, double perc, double valore) {
    const double e = valore * perc / 100;
    double r = segno == QLatin1String("+") ? valore + e : valore - e;
    return Arrotonda(r, decimali, modo);
}

double ScontoComposto2(double a, double b) { return (1 - (1 - b / 100) * (1 - a / 100)) * 100; }

double ScontoComposto(double a, double b, double c, double d, double e, double f) {
    return ScontoComposto2(ScontoComposto2(ScontoComposto2(ScontoComposto2(ScontoComposto2(a, b), c), d), e), f);
}

QString CampoNumericoFisso(const QString& testoNumero, int larghezza, QChar riempimento) {
    QString cifre;
    bool nonZero = false;
    for (QChar c : testoNumero)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            cifre += c;
            nonZero = nonZero || c != QLatin1Char('0');
        }
    if (!(nonZero && testoNumero.contains(QLatin1Char('-')))) return cifre.rightJustified(larghezza, riempimento);
    return QLatin1Char('-') + cifre.rightJustified(larghezza - 1, riempimento);
}

QString TraApici(const QString& valore, const QString& apice) {
    if (apice.isEmpty()) return valore;
    QString v = valore;
    v.replace(apice, apice + apice);
    return apice + v + apice;
}

QString AnnoQuattroCifre(int anno) { return QString::number(anno >= 0 && anno < 100 ? anno + 2000 : anno); }

QString MeseDueCifre(int mese) { return mese > 9 ? QString::number(mese) : QLatin1Char('0') + QString::number(mese); }

QString GiornoDueCifre(int giorno) { return MeseDueCifre(giorno); }

QString DataAAAAMMGG(bool separatori, const QDate& data) {
    const QString sep = separatori ? QStringLiteral("/") : QString();
    return AnnoQuattroCifre(data.year()) + sep + MeseDueCifre(data.month()) + sep + GiornoDueCifre(data.day());
}

QString DataISO(const QDate& data) {
    return RiempiZeri(QString::number(data.year()), 4) + '-' + RiempiZeri(QString::number(data.month()), 2) + '-' +
           RiempiZeri(QString::number(data.day()), 2);
}

QDate ComponiData(int giorno, int mese, int anno, bool* ok) {
    if (giorno == 0) giorno = 1;
    if (mese == 0 || mese == 12) {
        mese = 12;
    } else if (mese > 12) {
        anno += (mese - 1) / 12;
        mese = (mese - 1) % 12 + 1;
    }
    if (anno >= 0 && anno < 100) anno += 2000;
    QDate d(anno, mese, giorno); // invalid for an impossible day or month
    if (ok) *ok = d.isValid();
    return d;
}

QString UnisciPercorso(const QString& cartella, const QString& nome) {
    if (cartella.isEmpty()) return nome;
    QString c = cartella, n = nome;
    if (c.endsWith('/') || c.endsWith('\\')) c.chop(1);
    if (n.startsWith('/') || n.startsWith('\\')) n.remove(0, 1);
    return c + '/' + n;
}

QString RiempiZeri(const QString& testo, int n) {
    const QString t = testo.trimmed();
    if (t.size() < n) return QString(n - t.size(), QLatin1Char('0')) + t;
    return t.left(n);
}

QString FloatPerSQL(double x) {
    QString s = QString::number(x, 'f', 2);
    if (s == QLatin1String("-0.00")) s = QStringLiteral("0.00");
    return s;
}

QString SostituisciTutto(QString& testo, const QString& vecchio, const QString& nuovo) {
    if (!vecchio.isEmpty()) testo.replace(vecchio, nuovo);
    return testo;
}

void EstraiParola(QString& testo, QString& parola) {
    int i = 0;
    while (i < testo.size() && testo[i] != ' ' && testo[i] != '+' && testo[i] != '|') ++i;
    parola = testo.left(i);
    testo = i < testo.size() ? testo.mid(i + 1).trimmed() : QString();
}

void EstraiCampo(QString& testo, QChar sep, QString& campo) {
    campo.clear();
    if (testo.isEmpty()) return;
    if (testo.trimmed() == QString(sep)) {
        testo.clear();
        return;
    }
    const int p = testo.indexOf(sep);
    if (p >= 0) {
        campo = testo.left(p).trimmed();
        testo = testo.mid(p + 1).trimmed();
    } else {
        campo = testo.trimmed();
        testo.clear();
    }
}

QString FiltraCaratteri(const QString& testo, const QString& ammessi) {
    QString out;
    for (QChar c : testo.trimmed())
        if (ammessi.contains(c)) out += c;
    return out;
}
