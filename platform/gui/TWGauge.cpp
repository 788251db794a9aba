// The progress window: caption, bar with position and total, and the cancel button.
#include "platform/gui/TWGauge.h"

#include "platform/gui/WindowFrame.h"
#include "platform/gui/InputDuringWork.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace kv {
namespace {

// The form has no border icons; Escape must not close it behind the operation's back.
class GaugeForm : public QDialog {
public:
    GaugeForm() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {}
    void reject() override {}
};

constexpr int kClientWidth = 312;
constexpr int kClientHeight = 58;

} // namespace

TWGauge::TWGauge(QObject* owner) : ProgressWindow(owner) {
    form_ = new GaugeForm;
    form_->setObjectName(QStringLiteral("TWGauge"));
    form_->setWindowTitle(ProgressWindow::caption());
    form_->setFixedSize(kClientWidth, kClientHeight);
    form_->setModal(false);

    gauge_ = new QProgressBar(form_);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setGeometry(6, 6, kClientWidth - 12, 20);
    gauge_->setTextVisible(true);
    // The position with the total it runs to.
    gauge_->setFormat(QStringLiteral("%v / %m"));
    gauge_->setAlignment(Qt::AlignCenter);
    gauge_->setRange(0, ProgressWindow::maximum());
    gauge_->setValue(0);
    gauge_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #6a8a6a; background: white; text-align: center; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 rgb(0,160,0), stop:1 rgb(159,255,159)); }"));

    cancel_ = new QPushButton(QStringLiteral("ANNULLA"), form_);
    cancel_->setObjectName(QStringLiteral("BAnnulla"));
    cancel_->setIcon(form_->style()->standardIcon(QStyle::SP_DialogCancelButton));
    cancel_->setGeometry(kClientWidth - 106, kClientHeight - 28, 100, 24);
    cancel_->setVisible(false);
    QObject::connect(cancel_, &QPushButton::clicked, this, [this]() { requestCancel(); });

    centraSulloSchermo(*form_);
}

TWGauge::~TWGauge() {
    endWorkInput(form_);
    delete form_;
}

void TWGauge::setCaption(const QString& caption) {
    ProgressWindow::setCaption(caption);
    form_->setWindowTitle(caption);
    // Wide enough for the whole caption in the title bar (its buttons and margins included).
    const int voluto = larghezzaPerTitolo(caption);
    const int larghezza = std::max(kClientWidth, voluto);
    if (larghezza != form_->width()) {
        // Wider or narrower about the same centre.
        const QPoint centro = form_->geometry().center();
        form_->setFixedSize(larghezza, kClientHeight);
        gauge_->setGeometry(6, 6, larghezza - 12, 20);
        cancel_->move(larghezza - 106, kClientHeight - 28);
        form_->setGeometry(QRect(centro - QPoint(larghezza / 2, kClientHeight / 2), QSize(larghezza, kClientHeight)));
    }
}

void TWGauge::setMaximum(int maximum) {
    ProgressWindow::setMaximum(maximum);
    gauge_->setMaximum(ProgressWindow::maximum());
}

void TWGauge::setPosition(int position) {
    ProgressWindow::setPosition(position);
    // Beyond the maximum the bar stays full.
    gauge_->setValue(qBound(0, position, gauge_->maximum()));
}

void TWGauge::setCancelVisible(bool visible) {
    ProgressWindow::setCancelVisible(visible);
    if (form_->isVisible()) cancel_->setVisible(visible);
}

void TWGauge::moveBy(int dy) {
    ProgressWindow::moveBy(dy);
    form_->move(form_->x(), form_->y() + dy);
}

int TWGauge::height() const { return form_->height(); }

void TWGauge::showWindow() {
    setPosition(0);
    cancel_->setVisible(cancelVisible());
    form_->show();
    form_->raise();
    // Until it closes only this window answers the user: the events pumped for it run no
    // other command.
    beginWorkInput(form_);
}

void TWGauge::closeWindow() {
    gauge_->setValue(gauge_->maximum());
    gauge_->repaint();
    form_->hide();
    endWorkInput(form_);
    ProgressWindow::closeWindow();
}

} // namespace kv
