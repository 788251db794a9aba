#pragma once
// The wait window shown while one of the program's own downloads runs: a picture on the left,
// the text L1 ("Connessione al server..." until the caller sets another) and the bar PB, which
// moves back and forth while it has no range and follows the download once it has one. It is a
// download target, so TDownload moves its bar. It stays above the other windows, has no
// caption-bar buttons and frees itself when closed: the caller closes it and never deletes it.
#include "database/UDownload.h"

#include <QDialog>

class QLabel;
class QProgressBar;

class TWAttendi : public QDialog, public DownloadTarget {
    Q_OBJECT
public:
    explicit TWAttendi(QWidget* owner = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* L1 = nullptr;
    QProgressBar* PB = nullptr;

    // Sets L1, puts the bar back to moving, shows the window and lets it paint.
    void Mostra(const QString& testo);

    // --- handlers ---
    void FormCreate();

    // --- DownloadTarget (kind 0, the bar) ---
    void setMaximum(qint64 m) override;
    qint64 maximum() const override;
    void setPosition(qint64 p) override;
    void setShowText(bool s) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
