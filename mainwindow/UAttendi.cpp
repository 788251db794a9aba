#include "mainwindow/UAttendi.h"
#include "platform/gui/WindowFrame.h"

#include "mainwindow/UMainListiniGrafica.h"
#include "platform/sys/EventPump.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QRadialGradient>
#include <QScreen>
#include <climits>

namespace {

constexpr int kLarghezza = 376;
constexpr int kAltezza = 90;

// The picture on the left: a globe with a downward arrow, drawn here so that the window needs
// no image file.
QPixmap immagineAttesa() {
    QPixmap pm(100, 90);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF globo(18, 13, 64, 64);
    QRadialGradient g(globo.center() - QPointF(12, 12), 48);
    g.setColorAt(0, QColor(170, 205, 255));
    g.setColorAt(1, QColor(20, 80, 170));
    p.setPen(QPen(QColor(15, 55, 120), 1.5));
    p.setBrush(g);
    p.drawEllipse(globo);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
    p.drawEllipse(globo.adjusted(18, 0, -18, 0));
    p.drawLine(QPointF(globo.left(), globo.center().y()), QPointF(globo.right(), globo.center().y()));
    p.drawLine(QPointF(globo.center().x(), globo.top()), QPointF(globo.center().x(), globo.bottom()));
    // The arrow.
    QPainterPath freccia;
    freccia.moveTo(44, 30);
    freccia.lineTo(56, 30);
    freccia.lineTo(56, 50);
    freccia.lineTo(64, 50);
    freccia.lineTo(50, 64);
    freccia.lineTo(36, 50);
    freccia.lineTo(44, 50);
    freccia.closeSubpath();
    p.setPen(QPen(QColor(0, 90, 0), 1));
    p.setBrush(QColor(60, 190, 60));
    p.drawPath(freccia);
    return pm;
}

} // namespace

TWAttendi::TWAttendi(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("WAttendi"));
    setWindowTitle(QStringLiteral("Attendere..."));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kLarghezza, kAltezza);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 100, 90);
    Image1->setPixmap(immagineAttesa());

    L1 = new QLabel(QStringLiteral("Connessione al server..."), this);
    L1->setObjectName(QStringLiteral("L1"));
    L1->setGeometry(104, 22, 265, 28);
    QFont f = L1->font();
    f.setPointSize(11);
    f.setBold(true);
    L1->setFont(f);
    // Gray fading into black.
    L1->setStyleSheet(
        QStringLiteral("color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #909090, stop:1 #000000);"));

    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setGeometry(104, 54, 266, 9);
    PB->setTextVisible(false);
    PB->setRange(0, 0);

    kv::centraSulloSchermo(*this);
    FormCreate();
}

void TWAttendi::FormCreate() {
    ApplicaGrafica(this);
    // The client area stays white whatever the look.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void TWAttendi::Mostra(const QString& testo) {
    L1->setText(testo);
    PB->setRange(0, 0);
    show();
    raise();
    kv::pumpEvents();
}

// The bar works in int: sizes beyond its range are shown in proportion.
void TWAttendi::setMaximum(qint64 m) {
    m = std::max<qint64>(0, m);
    setProperty("massimo", m);
    PB->setRange(0, static_cast<int>(std::min<qint64>(m, INT_MAX)));
    PB->setValue(0);
}

qint64 TWAttendi::maximum() const { return property("massimo").toLongLong(); }

void TWAttendi::setPosition(qint64 p) {
    const qint64 m = maximum();
    if (m <= 0) return; // still moving back and forth
    p = std::clamp<qint64>(p, 0, m);
    const qint64 v = m > INT_MAX ? static_cast<qint64>(static_cast<double>(p) / static_cast<double>(m) * INT_MAX) : p;
    PB->setValue(static_cast<int>(v));
}

void TWAttendi::setShowText(bool s) { PB->setTextVisible(s); }

// Only its caller closes the window (it then frees itself): a download still holds it as its
// target, so neither Esc nor the window manager may take it away.
void TWAttendi::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    e->accept();
}

void TWAttendi::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
