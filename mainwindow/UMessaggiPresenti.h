#pragma once
// TForm7: the question asked when the maker's list holds optional messages ("SI" answers
// mrYes, "NO" mrNo), and whether a downloaded file would be started as a program (then it is
// opened only when its signature verifies, kv::checkDownloadSignature).
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* BSi = nullptr;
    QPushButton* BNo = nullptr;
};

// Whether a file of this name would be started as a program rather than opened as a document.
bool FileEseguibile(const QString& path);
