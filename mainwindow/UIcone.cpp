// The image lists, drawn with QPainter: every picture is drawn on a 24-unit square and scaled
// to the pixmap size, flat colours, no files.
#include "mainwindow/UIcone.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QTransform>
#include <QtMath>

#include <functional>

namespace kelvara {
namespace {

using Disegno = std::function<void(QPainter&)>;

// The shared palette of the drawings: most pictures take their colours from these constants and
// add a few local tints, so changing one here recolours every picture that uses it.
const QColor kInchiostro(0x37, 0x47, 0x4f);
const QColor kAcciaio(0x54, 0x6e, 0x7a);
const QColor kCarta(0xff, 0xff, 0xff);
const QColor kBordoCarta(0x78, 0x90, 0x9c);
const QColor kBlu(0x1e, 0x88, 0xe5);
const QColor kBluChiaro(0x90, 0xca, 0xf9);
const QColor kVerde(0x43, 0xa0, 0x47);
const QColor kRosso(0xe5, 0x39, 0x35);
const QColor kArancio(0xef, 0x6c, 0x00);
const QColor kOro(0xff, 0xb3, 0x00);
const QColor kGiallo(0xfd, 0xd8, 0x35);
const QColor kViola(0x8e, 0x24, 0xaa);
const QColor kTeal(0x00, 0x89, 0x7b);
const QColor kVerdeMarchio(0x2e, 0x7d, 0x32);
const QColor kBluMarchio(0x15, 0x65, 0xc0);

// A pen with round caps and joins, so short strokes on the 24-unit grid end rounded; the width is
// in grid units and shrinks or grows with the scale set in pixmap.
QPen tratto(const QColor& c, qreal w) {
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// A sheet with its top right corner folded.
void foglio(QPainter& p, const QRectF& r) {
    // The fold is 30% of the sheet's width: for the 16-wide sheet of schedaSconti that is 4.8
    // units, so the top edge stops 4.8 units short of the right edge and the right edge starts 4.8
    // units down.
    const qreal f = r.width() * 0.3;
    QPainterPath s;
    s.moveTo(r.left(), r.top());
    s.lineTo(r.right() - f, r.top());
    s.lineTo(r.right(), r.top() + f);
    s.lineTo(r.right(), r.bottom());
    s.lineTo(r.left(), r.bottom());
    s.closeSubpath();
    p.setPen(tratto(kBordoCarta, 1.3));
    p.setBrush(kCarta);
    p.drawPath(s);
    // The fold is an open path of two segments: drawPath fills it as if it were closed, giving the
    // tinted triangle, and strokes only its two sides with the border pen still set from the
    // outline.
    QPainterPath piega;
    piega.moveTo(r.right() - f, r.top());
    piega.lineTo(r.right() - f, r.top() + f);
    piega.lineTo(r.right(), r.top() + f);
    p.setBrush(QColor(0xcf, 0xd8, 0xdc));
    p.drawPath(piega);
}

// Draws one horizontal line per y in ys, each from x1 to x2; the pen stays set on the painter
// afterwards, so later drawing must set its own pen.
void righe(QPainter& p, qreal x1, qreal x2, std::initializer_list<qreal> ys, const QColor& c, qreal w = 1.8) {
    p.setPen(tratto(c, w));
    for (qreal y : ys) p.drawLine(QPointF(x1, y), QPointF(x2, y));
}

// A rounded square in the edition's colour.
void distintivo(QPainter& p, const QColor& c) {
    // The square spans 1.5 to 22.5 on both axes, leaving a 1.5-unit margin on the 24-unit square.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4.5, 4.5);
}

// --- 24-pixel list ---

void ingranaggio(QPainter& p) {
    const QPointF c(12, 12);
    QPainterPath ruota;
    ruota.addEllipse(c, 7.6, 7.6);
    // Eight teeth, 45 degrees apart: each is a bar from 11 to 5 units above the origin, rotated
    // and then moved to the centre; its inner end at radius 5 lies inside the 7.6-radius wheel, so
    // each union joins the tooth to the wheel.
    for (int k = 0; k < 8; ++k) {
        QPainterPath dente;
        dente.addRoundedRect(QRectF(-2.2, -11, 4.4, 6), 1, 1);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(45.0 * k);
        ruota = ruota.united(t.map(dente));
    }
    // The hole is subtracted after every tooth is united, so no tooth can cover it.
    QPainterPath foro;
    foro.addEllipse(c, 3.2, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kAcciaio);
    p.drawPath(ruota.subtracted(foro));
}

void schedaSconti(QPainter& p) {
    foglio(p, QRectF(4, 1.5, 16, 21));
    p.setPen(tratto(kRosso, 1.9));
    p.setBrush(Qt::NoBrush);
    // Two small circles and a slanted bar on a folded sheet.
    p.drawEllipse(QPointF(9, 8.5), 2.1, 2.1);
    p.drawEllipse(QPointF(15, 16.5), 2.1, 2.1);
    p.drawLine(QPointF(15.5, 7), QPointF(8.5, 18));
}

void aggiorna(QPainter& p) {
    p.setPen(tratto(kInchiostro, 2.4));
    p.setBrush(Qt::NoBrush);
    QPolygonF vassoio;
    // An open tray with no top side, and a green shaft from y 2 to 11 whose head reaches down to y
    // 17 inside the tray.
    vassoio << QPointF(3, 14) << QPointF(3, 21) << QPointF(21, 21) << QPointF(21, 14);
    p.drawPolyline(vassoio);
    p.setPen(Qt::NoPen);
    p.setBrush(kVerde);
    p.drawRect(QRectF(10, 2, 4, 9));
    QPolygonF punta;
    punta << QPointF(5.5, 9.5) << QPointF(12, 17) << QPointF(18.5, 9.5);
    p.drawPolygon(punta);
}

void esporta(QPainter& p) {
    foglio(p, QRectF(2.5, 1.5, 14, 21));
    righe(p, 5.5, 11, {7, 10.5}, kBordoCarta, 1.6);
    righe(p, 5.5, 9, {17.5}, kBordoCarta, 1.6);
    QPainterPath freccia;
    freccia.moveTo(8.5, 12.2);
    freccia.lineTo(15.5, 12.2);
    freccia.lineTo(15.5, 8.5);
    freccia.lineTo(22.5, 14);
    freccia.lineTo(15.5, 19.5);
    freccia.lineTo(15.5, 15.8);
    freccia.lineTo(8.5, 15.8);
    freccia.closeSubpath();
    // A white outline around the arrow keeps it apart from the sheet it overlaps.
    p.setPen(tratto(kCarta, 1.2));
    p.setBrush(kBlu);
    p.drawPath(freccia);
}

void calcolatrice(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInchiostro);
    p.drawRoundedRect(QRectF(4.5, 1.5, 15, 21), 2.2, 2.2);
    p.setBrush(QColor(0xc8, 0xe6, 0xc9));
    p.drawRect(QRectF(6.8, 3.8, 10.4, 4.4));
    // A 3 by 3 key grid, 3.8 units apart across and 3.9 down; the last column starts at 6.8 + 2 ×
    // 3.8 = 14.4 and ends at 17.2, the display's right edge; only the bottom-right key is orange.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            p.setBrush(r == 2 && c == 2 ? kArancio : kCarta);
            p.drawRect(QRectF(6.8 + c * 3.8, 10.4 + r * 3.9, 2.8, 2.8));
        }
}

void globo(QPainter& p) {
    const QPointF c(12, 12);
    const qreal r = 9.6;
    p.setPen(tratto(kBluMarchio, 1.4));
    p.setBrush(QColor(0x42, 0xa5, 0xf5));
    p.drawEllipse(c, r, r);
    QPainterPath cerchio;
    cerchio.addEllipse(c, r, r);
    // The meridians and parallels are clipped to the disc; save and restore keep the clip from
    // reaching anything drawn later with this painter.
    p.save();
    p.setClipPath(cerchio);
    p.setPen(tratto(kCarta, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 4.2, r);
    p.drawLine(QPointF(12, 2), QPointF(12, 22));
    p.drawLine(QPointF(2, 12), QPointF(22, 12));
    p.drawLine(QPointF(3, 7.2), QPointF(21, 7.2));
    p.drawLine(QPointF(3, 16.8), QPointF(21, 16.8));
    p.restore();
}

// --- 16-pixel list ---

void listiniUtente(QPainter& p) {
    foglio(p, QRectF(2.5, 1.5, 14, 20));
    righe(p, 5.5, 11, {6.5, 10, 13.5}, kBordoCarta, 1.8);
    p.setPen(tratto(kCarta, 1.2));
    p.setBrush(kBlu);
    p.drawEllipse(QPointF(17, 12.5), 3.2, 3.2);
    // The shoulders are a closed cubic arch below the head, filled with the head's blue.
    QPainterPath spalle;
    spalle.moveTo(10.5, 23);
    spalle.cubicTo(10.5, 17, 23.5, 17, 23.5, 23);
    spalle.closeSubpath();
    p.drawPath(spalle);
}

void listiniGrossista(QPainter& p) {
    p.setPen(tratto(kBluMarchio, 1.3));
    p.setBrush(kBluChiaro);
    // Three sheets, the back one first, so each later sheet covers part of the one before.
    p.drawRect(QRectF(8, 1.5, 13.5, 15));
    p.setBrush(QColor(0xbb, 0xde, 0xfb));
    p.drawRect(QRectF(5.2, 4.5, 13.5, 15));
    p.setBrush(kCarta);
    p.drawRect(QRectF(2.5, 7.5, 13.5, 15));
    righe(p, 5.5, 13, {11.5, 15, 18.5}, kBlu, 1.9);
}

void termoidraulica(QPainter& p) {
    QPainterPath goccia;
    // A drop from its tip at the top down to a round base, with a red thermometer stem and bulb on
    // it.
    goccia.moveTo(12, 1.5);
    goccia.cubicTo(12, 1.5, 4, 10.5, 4, 15);
    goccia.cubicTo(4, 19.6, 7.6, 22.5, 12, 22.5);
    goccia.cubicTo(16.4, 22.5, 20, 19.6, 20, 15);
    goccia.cubicTo(20, 10.5, 12, 1.5, 12, 1.5);
    p.setPen(tratto(kBluMarchio, 1.3));
    p.setBrush(kBlu);
    p.drawPath(goccia);
    p.setPen(tratto(kRosso, 2.6));
    p.drawLine(QPointF(12, 11), QPointF(12, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(kRosso);
    p.drawEllipse(QPointF(12, 18), 2.6, 2.6);
}

void stella(QPainter& p) {
    QPolygonF s;
    const QPointF c(12, 12.8);
    // Ten points alternating between the outer radius 10.8 (even k) and the inner radius 4.6 (odd
    // k), 36 degrees apart, starting at -90 degrees, which points up because y grows downward; the
    // top tip lands at 12.8 − 10.8 = 2, and the lower tips at about 12.8 + 10.8·sin 54° ≈ 21.5.
    for (int k = 0; k < 10; ++k) {
        const qreal r = k % 2 ? 4.6 : 10.8;
        const qreal a = qDegreesToRadians(-90.0 + 36.0 * k);
        s << QPointF(c.x() + r * qCos(a), c.y() + r * qSin(a));
    }
    p.setPen(tratto(kArancio, 1.3));
    p.setBrush(kOro);
    p.drawPolygon(s);
}

void fulmine(QPainter& p) {
    QPolygonF f;
    // A seven-point bolt, closed by drawPolygon.
    f << QPointF(14.5, 1.5) << QPointF(4.5, 13.5) << QPointF(11, 13.5) << QPointF(8.5, 22.5) << QPointF(19.5, 9.5)
      << QPointF(13, 9.5) << QPointF(16, 1.5);
    p.setPen(tratto(kArancio, 1.4));
    p.setBrush(kGiallo);
    p.drawPolygon(f);
}

// The lists of one maker: a price tag on the edition's colour.
void marchio(QPainter& p, const QColor& c) {
    distintivo(p, c);
    // A five-point tag left white, with its hole drawn as a dot in the badge colour.
    QPolygonF etichetta;
    etichetta << QPointF(12.5, 4.5) << QPointF(19.5, 4.5) << QPointF(19.5, 11.5) << QPointF(11, 20)
              << QPointF(4, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(kCarta);
    p.drawPolygon(etichetta);
    p.setBrush(c);
    p.drawEllipse(QPointF(16.3, 7.7), 1.6, 1.6);
}

// The program of an edition: a list on the edition's colour.
void programma(QPainter& p, const QColor& c) {
    distintivo(p, c);
    p.setPen(Qt::NoPen);
    p.setBrush(kCarta);
    // Three bullets and three lines at the same heights, in white on the badge.
    for (qreal y : {7.0, 12.0, 17.0}) p.drawEllipse(QPointF(6.8, y), 1.6, 1.6);
    righe(p, 10.5, 18, {7.0, 12.0, 17.0}, kCarta, 2.4);
}

// Activation: a tick on a green badge with a plus, for codes that become the user's lists.
void attiva(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kVerde);
    // A green disc with a white tick, and a gold disc with a white plus at the top right.
    p.drawEllipse(QPointF(11, 13), 9.5, 9.5);
    p.setPen(tratto(kCarta, 2.8));
    p.setBrush(Qt::NoBrush);
    QPolygonF spunta;
    spunta << QPointF(6.5, 13.5) << QPointF(10, 17) << QPointF(16, 9.5);
    p.drawPolyline(spunta);
    p.setPen(Qt::NoPen);
    p.setBrush(kOro);
    p.drawEllipse(QPointF(19, 5), 4.5, 4.5);
    p.setPen(tratto(kCarta, 1.8));
    p.drawLine(QPointF(19, 2.5), QPointF(19, 7.5));
    p.drawLine(QPointF(16.5, 5), QPointF(21.5, 5));
}

// Maps an index of the 16-pixel list to its drawing; any index not listed gives an empty function,
// which icona turns into a null icon.
Disegno disegno16(int index) {
    switch (index) {
    case 44: return listiniGrossista;
    case 56: return termoidraulica;
    case 57: return stella;
    case 58: return fulmine;
    case 61: return listiniUtente;
    case 68: return [](QPainter& p) { marchio(p, kBluMarchio); };
    case 70: return [](QPainter& p) { programma(p, kTeal); };
    case 71: return [](QPainter& p) { marchio(p, kVerdeMarchio); };
    case 75: return [](QPainter& p) { programma(p, kArancio); };
    case 76: return [](QPainter& p) { programma(p, kVerdeMarchio); };
    case 79: return [](QPainter& p) { programma(p, kViola); };
    default: return {};
    }
}

// The same mapping for the 24-pixel list.
Disegno disegno24(int index) {
    switch (index) {
    case 0: return attiva;
    case 17: return ingranaggio;
    case 18: return schedaSconti;
    case 19: return aggiorna;
    case 24: return esporta;
    case 25: return globo;
    case 29: return calcolatrice;
    default: return {};
    }
}

// The 24-unit drawing is scaled by lato/24 to fill the pixmap: at 16 pixels the factor is 0.667,
// so a 2.8-unit pen draws about 1.9 pixels wide; the transparent fill keeps the corners the
// drawing leaves empty see-through.
QPixmap pixmap(const Disegno& d, int lato) {
    QPixmap pm(lato, lato);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(lato / 24.0, lato / 24.0);
    d(p);
    p.end();
    return pm;
}

// The list's own size first, then the larger ones a window icon or a dense screen asks for.
QIcon icona(const Disegno& d, int base) {
    // An empty drawing gives a null icon rather than blank pixmaps.
    if (!d) return {};
    QIcon i;
    i.addPixmap(pixmap(d, base));
    // Adds one pixmap per size in the list and skips the base size, already added; a base of 16 or
    // 24 therefore yields six pixmaps, with no size repeated.
    for (int lato : {16, 24, 32, 48, 64, 128})
        if (lato != base) i.addPixmap(pixmap(d, lato));
    return i;
}

// A style that draws only the label of a tool button with text beside its icon, centring icon and
// text together; any other element or button falls back to the proxied style.
class BottoniBarra : public QProxyStyle {
public:
    void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
        if (el != CE_ToolButtonLabel || !tb || tb->toolButtonStyle != Qt::ToolButtonTextBesideIcon ||
            tb->icon.isNull() || tb->text.isEmpty()) {
            QProxyStyle::drawControl(el, opt, p, w);
            return;
        }
        QRect r = tb->rect;
        // A pressed or checked button shifts its label by the style's own shift metrics.
        if (tb->state & (State_Sunken | State_On))
            r.translate(pixelMetric(PM_ButtonShiftHorizontal, tb, w), pixelMetric(PM_ButtonShiftVertical, tb, w));
        const int lato = tb->iconSize.width();
        const int spazio = 4;
        // The caption's letter is drawn underlined, its marker not (nor measured).
        const QString testo = tb->fontMetrics.elidedText(tb->text, Qt::ElideMiddle, qMax(0, r.width() - lato - spazio - 4),
                                                         Qt::TextShowMnemonic);
        const int largo = tb->fontMetrics.size(Qt::TextShowMnemonic, testo).width();
        // Centres icon, gap and text together: a 100-wide button with a 16 icon, a 4 gap and 40 of
        // text gives (100 − 60) / 2 = 20 pixels from the left; qMax pins the label to the left
        // edge when it does not fit.
        const int x = r.x() + qMax(0, (r.width() - lato - spazio - largo) / 2);
        const bool attivo = tb->state & State_Enabled;
        const QIcon::Mode modo = !attivo ? QIcon::Disabled
                                 : (tb->state & State_MouseOver) && (tb->state & State_AutoRaise) ? QIcon::Active
                                                                                                  : QIcon::Normal;
        // The pixmap is asked for at the device's pixel ratio, so a dense screen takes one of the
        // larger sizes added by icona.
        const QPixmap pm = tb->icon.pixmap(tb->iconSize, p->device()->devicePixelRatio(), modo);
        drawItemPixmap(p, QRect(x, r.y(), lato, r.height()), Qt::AlignCenter, pm);
        // One extra pixel of width keeps the last letter from being clipped.
        drawItemText(p, QRect(x + lato + spazio, r.y(), largo + 1, r.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, tb->palette, attivo, testo,
                     QPalette::ButtonText);
    }
};

} // namespace

// The style is parented to owner, which deletes it; the caller does not own it.
QStyle* StileBottoniBarra(QObject* owner) {
    auto* s = new BottoniBarra;
    s->setParent(owner);
    return s;
}

QIcon Icona16(int index) { return icona(disegno16(index), 16); }

QIcon Icona24(int index) { return icona(disegno24(index), 24); }

// Maps an edition name to one of the badge indices that disegno16 handles; any other name gives
// -1, for which Icona16 returns a null icon.
int IndiceIconaEdizione(const QString& progetto) {
    if (progetto == QLatin1String("BRENTI")) return 75;
    if (progetto == QLatin1String("KORMEL")) return 76;
    if (progetto == QLatin1String("DRAVO")) return 79;
    if (progetto == QLatin1String("ZELVO")) return 70;
    return -1;
}

// The window icon uses the list badge in blue, a drawing that neither table maps to an index.
QIcon IconaFinestra() {
    return icona([](QPainter& p) { programma(p, kBlu); }, 16);
}

} // namespace kelvara
