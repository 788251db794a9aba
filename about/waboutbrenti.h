#pragma once
// TFAbout: the about window. The maker's page shows the logo, the credits and the maker's label,
// which carries the legal notice of the running executable and opens the maker's site when
// clicked. The window takes a look by name ("CAMBIASTILE") and shows itself modally
// ("SHOWMODAL").
#include "about/AboutBrenti.h"

#include <QLabel>
#include <QString>

class QPushButton;
class QTabWidget;
class QTextEdit;
class TEPInfoExe;

namespace kv {
class Panel;
}

// The maker's label: a click opens the maker's site; the hand cursor while the mouse is over it.
class TRxLabel : public QLabel {
    Q_OBJECT
public:
    explicit TRxLabel(QWidget* parent = nullptr);
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
private:
    bool premuto_ = false;
};

class TFAbout : public TFAbsAbout {
    Q_OBJECT
    Q_PROPERTY(QString Stile MEMBER Stile)
    Q_PROPERTY(int Stile_1 MEMBER Stile_1)
    Q_PROPERTY(int Stile_2 MEMBER Stile_2)
    Q_PROPERTY(int Stile_3 MEMBER Stile_3)
    Q_PROPERTY(int Stile_4 MEMBER Stile_4)
    Q_PROPERTY(int Stile_5 MEMBER Stile_5)
public:
    explicit TFAbout(QWidget* AOwner = nullptr);
    ~TFAbout() override;

    QVariant GoFunction(const QString& NameFunction, const QVariant& a) override;

    // Stores the look's name, turns it into the style index (other names keep the index) and
    // applies the look to the window.
    void CambiaStile(const QString& nome);
    void SettaStili();
    void SettaGrafica();

    // The maker's site: [About] SitoProduttore of "OTHERCFG.TXT" in the program folder; only
    // http and https addresses are used, otherwise the default.
    static QString SitoProduttore();
    static QString SitoPredefinito() { return QStringLiteral("https://www.zelvo.it/"); }

    QString Stile;
    int Stile_1 = 0;
    int Stile_2 = 0;
    int Stile_3 = 0;
    int Stile_4 = 0;
    int Stile_5 = 0;

    QTabWidget* PageControl1 = nullptr;
    QWidget* Produttore = nullptr;
    QLabel* Image1 = nullptr;
    QTextEdit* RichEdit2 = nullptr;
    TRxLabel* RxLabel1 = nullptr;
    kv::Panel* Panel1 = nullptr;
    QPushButton* BChiudi = nullptr;
    TEPInfoExe* AppVerInfo1 = nullptr;

    void FormShow();
    void RxLabel1Click();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
};
