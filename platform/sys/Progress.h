#pragma once
// Progress shown by long work on the user-interface thread. The data layer asks for a progress
// window through this interface; the widget layer installs a factory that makes the real window
// (TWGauge). Without a factory a headless window is made that only keeps its numbers, so the
// data layer runs and is tested without widgets. Tests may install a recording factory.
#include <QObject>
#include <QString>
#include <functional>

namespace kv {

class ProgressWindow : public QObject {
    Q_OBJECT
public:
    explicit ProgressWindow(QObject* owner = nullptr) : QObject(owner) {}
    ~ProgressWindow() override = default;

    virtual void setCaption(const QString& caption) { caption_ = caption; }
    QString caption() const { return caption_; }
    // A maximum of 0 or less becomes 1.
    virtual void setMaximum(int maximum) { maximum_ = maximum <= 0 ? 1 : maximum; }
    int maximum() const { return maximum_; }
    virtual void setPosition(int position) { position_ = position; }
    int position() const { return position_; }
    // One step; beyond the maximum is allowed (the bar stays full).
    void advance() { setPosition(position_ + 1); }
    virtual void setCancelVisible(bool visible) { cancelVisible_ = visible; }
    bool cancelVisible() const { return cancelVisible_; }
    // Set when the user pressed the cancel button (tests may set it too).
    bool cancelled() const { return cancelled_; }
    void requestCancel() { cancelled_ = true; }
    // Moves the window vertically by dy pixels from where it opened.
    virtual void moveBy(int dy) { movedBy_ += dy; }
    int movedBy() const { return movedBy_; }
    virtual int height() const { return 58; }
    // Shows the window without blocking.
    virtual void showWindow() {}
    // The bar jumps to its maximum and the window is freed later (deleteLater).
    virtual void closeWindow();

private:
    QString caption_ = QStringLiteral("Calcoli in corso...");
    int maximum_ = 1;
    int position_ = 0;
    bool cancelVisible_ = false;
    bool cancelled_ = false;
    int movedBy_ = 0;
};

using ProgressFactory = std::function<ProgressWindow*(QObject* owner)>;

// Installs the factory of the real window; returns the previous one.
ProgressFactory setProgressFactory(ProgressFactory factory);
// Makes a window (not yet shown) through the installed factory, or a headless one.
ProgressWindow* makeProgressWindow(QObject* owner);

} // namespace kv
