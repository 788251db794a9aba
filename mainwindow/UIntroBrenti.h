#pragma once
// The start-up window of the program: a borderless picture of the edition with a progress bar
// at the bottom. Azzera resets the bar; Avanza moves it and waits for one tick of the 25 ms
// timer while window events are processed, so every start-up step is visible.
#include <QColor>
#include <QImage>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

class TWIntroBrenti : public QWidget {
    Q_OBJECT
public:
    // `progetto` is the edition code of the data module; it chooses the picture and the colours.
    explicit TWIntroBrenti(const QString& progetto, QWidget* parent = nullptr);
    ~TWIntroBrenti() override;

    void Azzera(int n);
    void Avanza(int n);
    // What the start-up is doing, written on the bar; empty: no text.
    void Testo(const QString& testo);
    QString testo() const;
    // Time spent waiting inside the advances so far (the pacing of the start-up), in ms.
    double AttesaMs() const { return attesaNs_ / 1e6; }

    // Components, by their names.
    QLabel* cxImage1 = nullptr;
    QProgressBar* PB = nullptr;
    QTimer* T = nullptr;

    QColor coloreInizio() const { return begin_; }
    QColor coloreFine() const { return end_; }
    // Index of the picture in the edition list (0 BRENTI, 1 KORMEL, 2 DRAVO), -1 for the designed one.
    int indiceImmagine() const { return imageIndex_; }

    // The edition pictures (512 x 307), drawn at run time; index -1 gives the designed picture.
    static QImage ImmagineEdizione(int index);

private:
    void FormCreate(const QString& progetto);
    void TTimer();
    void applicaColori();

    QColor begin_;
    QColor end_;
    int imageIndex_ = -1;
    qint64 attesaNs_ = 0;
};

// The start-up window while the program starts; none otherwise.
extern TWIntroBrenti* WIntroBrenti;
