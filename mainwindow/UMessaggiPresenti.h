#pragma once
// TForm7: the question asked when the maker's list holds optional messages ("SI" answers
// mrYes, "NO" mrNo), and the check of a downloaded program before it is started.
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

// True when sigFile is a valid detached signature of file under the public key (a PEM file).
// RSA and EC keys sign a SHA-256 digest; Ed25519 keys sign the file itself. Any error (missing
// file, key or signature, a damaged key) answers false, with its text in errore.
bool VerificaFirmaFile(const QString& file, const QString& sigFile, const QString& chiavePubblica,
                       QString* errore = nullptr);

// The public key that verifies the downloaded programs: [Aggiornamento] ChiavePubblica of the
// configuration file, a path (relative ones from the program folder); default
// "Aggiornamento.pem" in the program folder.
QString ChiavePubblicaAggiornamenti();

// Whether a file of this name would be started as a program rather than opened as a document.
bool FileEseguibile(const QString& path);
