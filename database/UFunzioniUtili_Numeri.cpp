#include "database/UFunzioniUtili_Numeri.h"

#include <cmath>

namespace {

// 10^n by repeated multiplication in extended precision.
long double potenzaDieci(int n) {
    long double p = 1.0L;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= 10.0L;
    return n < 0 ? 1.0L / p : p;
}

// The fractional part, with the sign of its argument (the integer part truncates toward zero).
double frac(double s) { return s - std::trunc(s); }

constexpr double kSoglia = 0.0000001;

} // namespace

double Arrotonda(double& x, int decimali, const QString& modo) {
    const long double scala = potenzaDieci(decimali);
    double s = decimali != 0 ? static_cast<double>(static_cast<long double>(x) * scala) : x;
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
    x = decimali != 0 ? static_cast<double>(static_cast<long double>(s) * (1.0L / scala)) : s;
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
