#pragma once
// TWGauge: the small modeless progress window of long operations (caption, bar, and an
// "ANNULLA" button when the operation can be stopped), made through kv::makeProgressWindow
// once installWidgetDialogs() installed its factory.
#include "platform/sys/Progress.h"

class QDialog;
class QProgressBar;
class QPushButton;

namespace kv {

class TWGauge : public ProgressWindow {
    Q_OBJECT
public:
    explicit TWGauge(QObject* owner = nullptr);
    ~TWGauge() override;

    void setCaption(const QString& caption) override;
    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    void setCancelVisible(bool visible) override;
    void moveBy(int dy) override;
    int height() const override;
    void showWindow() override;
    void closeWindow() override;

    QDialog* form() const { return form_; }
    QProgressBar* Gauge1() const { return gauge_; }
    QPushButton* BAnnulla() const { return cancel_; }

private:
    QDialog* form_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kv
