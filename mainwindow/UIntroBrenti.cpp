/*
 * A frameless splash window for an edition, made of a picture drawn by ImmagineEdizione and a
 * progress bar filled with the edition's gradient. The constructor builds the widgets, sets
 * default colours and calls FormCreate, which picks the edition's look by its code. Azzera, Avanza
 * and Testo drive the bar. Avanza waits on timer T until TTimer stops it, so every step stays
 * shown for about one interval. The global WIntroBrenti is cleared when the window it points to is
 * destroyed.
 */
#include "mainwindow/UIntroBrenti.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

// The destructor resets this pointer only if it still points to the window being destroyed.
TWIntroBrenti* WIntroBrenti = nullptr;

namespace {

struct EditionLook {
    const char* code;
    QColor begin;
    QColor end;
};

// FormCreate and ImmagineEdizione both read these first three entries by position.
const EditionLook kEditions[] = {
    {"BRENTI", QColor(0, 128, 0), QColor(159, 255, 159)},
    {"KORMEL", QColor(128, 0, 0), QColor(248, 171, 163)},
    {"DRAVO", QColor(0, 0, 128), QColor(166, 202, 240)},
};

} // namespace

TWIntroBrenti::TWIntroBrenti(const QString& progetto, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName(QStringLiteral("WIntroBrenti"));
    // The button-face background is see-through: only the picture shows.
    setAttribute(Qt::WA_TranslucentBackground);
    // The size is fixed. The bar takes the bottom 22 pixels, and the picture label starts slightly
    // beyond the top-left corner and is wider than the window, so its edges are clipped.
    setFixedSize(496, 322);

    cxImage1 = new QLabel(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setGeometry(-4, -3, 512, 307);
    cxImage1->setAttribute(Qt::WA_TranslucentBackground);

    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setGeometry(0, height() - 22, width(), 22);
    PB->setTextVisible(false);
    PB->setMinimum(0);
    PB->setMaximum(100);
    PB->setValue(0);

    T = new QTimer(this);
    T->setObjectName(QStringLiteral("T"));
    // The timer repeats every 25 ms, but TTimer stops it at its first timeout, so each Avanza
    // waits about one interval.
    T->setInterval(25);
    T->setSingleShot(false);
    connect(T, &QTimer::timeout, this, &TWIntroBrenti::TTimer);

    // The designed look, replaced by the edition's in FormCreate.
    begin_ = QColor(128, 0, 0);
    end_ = QColor(248, 171, 163);
    FormCreate(progetto);

    // The window is centred on the primary screen's full geometry; with no screen it keeps its
    // position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
}

TWIntroBrenti::~TWIntroBrenti() {
    if (WIntroBrenti == this) WIntroBrenti = nullptr;
}

void TWIntroBrenti::FormCreate(const QString& progetto) {
    // A code matching no entry leaves imageIndex_ and the colours unchanged.
    for (int i = 0; i < 3; ++i) {
        if (progetto == QLatin1String(kEditions[i].code)) {
            imageIndex_ = i;
            begin_ = kEditions[i].begin;
            end_ = kEditions[i].end;
        }
    }
    cxImage1->setPixmap(QPixmap::fromImage(ImmagineEdizione(imageIndex_)));
    applicaColori();
}

void TWIntroBrenti::applicaColori() {
    // The chunk's gradient runs from begin_ to end_, left to right.
    PB->setStyleSheet(QStringLiteral(
                          "QProgressBar { border: 1px solid white; background: white; text-align: center; color: black; }"
                          "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                          "stop:0 %1, stop:1 %2); }")
                          .arg(begin_.name(), end_.name()));
}

void TWIntroBrenti::Azzera(int n) {
    PB->setValue(0);
    PB->setMaximum(n);
    // Processing events here lets the reset bar be painted during blocking start-up work.
    QCoreApplication::processEvents();
}

void TWIntroBrenti::Avanza(int n) {
    QElapsedTimer attesa;
    attesa.start();
    // The bar stays between 0 and its maximum.
    const long long pos = static_cast<long long>(PB->value()) + n;
    PB->setValue(static_cast<int>(std::clamp<long long>(pos, PB->minimum(), PB->maximum())));
    T->start();
    while (T->isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    attesaNs_ += attesa.nsecsElapsed();
}

void TWIntroBrenti::Testo(const QString& testo) {
    // Nothing is redrawn when the text and its visibility already match; otherwise repaint paints
    // at once instead of waiting for the event loop.
    if (testo == PB->format() && PB->isTextVisible() == !testo.isEmpty()) return;
    PB->setFormat(testo);
    PB->setTextVisible(!testo.isEmpty());
    PB->repaint();
}

// Hidden text reads as empty, matching Testo, which hides the text when given an empty string.
QString TWIntroBrenti::testo() const { return PB->isTextVisible() ? PB->format() : QString(); }

void TWIntroBrenti::TTimer() {
    T->stop();
}

QImage TWIntroBrenti::ImmagineEdizione(int index) {
    QImage img(512, 307, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QColor dark(70, 70, 70), light(200, 200, 200);
    QString label = QStringLiteral("Gestore listini");
    // An index outside 0..2 keeps the grey colours and the generic caption.
    if (index >= 0 && index < 3) {
        dark = kEditions[index].begin;
        light = kEditions[index].end;
        label = QStringLiteral("Listino ") + QLatin1String(kEditions[index].code);
    }

    // A rounded card with a diagonal gradient; its corners stay transparent.
    QPainterPath card;
    // The card is inset in the 512x307 image; the pixels outside it stay transparent and show
    // through the translucent window.
    card.addRoundedRect(QRectF(6, 5, 500, 299), 18, 18);
    QLinearGradient g(0, 0, 512, 307);
    g.setColorAt(0.0, dark.darker(130));
    g.setColorAt(0.6, dark);
    g.setColorAt(1.0, light);
    p.fillPath(card, g);

    // Stylised cable lines across the card.
    p.setClipPath(card);
    QPen pen(QColor(255, 255, 255, 60), 10);
    // Four curves, each 2 pixels thinner and lower than the one before, clipped to the card.
    for (int i = 0; i < 4; ++i) {
        pen.setWidth(10 - i * 2);
        p.setPen(pen);
        QPainterPath wave;
        wave.moveTo(0, 210 + i * 18);
        wave.cubicTo(160, 150 + i * 18, 340, 290 + i * 14, 512, 200 + i * 20);
        p.drawPath(wave);
    }
    p.setClipping(false);

    p.setPen(Qt::white);
    QFont big(QStringLiteral("Sans Serif"), 40, QFont::Bold);
    p.setFont(big);
    p.drawText(QRect(34, 40, 460, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelvara"));
    QFont small(QStringLiteral("Sans Serif"), 16);
    p.setFont(small);
    p.drawText(QRect(36, 110, 460, 36), Qt::AlignLeft | Qt::AlignVCenter, label);
    QFont tiny(QStringLiteral("Sans Serif"), 10);
    p.setFont(tiny);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRect(36, 150, 460, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Listini materiale elettrico e termoidraulico"));
    return img;
}
