// TForm7, the question about optional messages, and the rule of files started as programs.
#include "mainwindow/UMessaggiPresenti.h"

#include "platform/gui/WindowFrame.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Has a title bar but no close button, and stays on top. The caller reads the answer from exec():
// 6 for SI, 7 for NO, and QDialog's rejected code 0 when Escape ends it.
TForm7::TForm7(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QString());
    setFixedSize(433, 127);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The whole window takes the palette's Base colour instead of the usual window colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Both question lines share one look: 31 pixels high, centred, bold 11-point, with the
    // gradient text colour.
    auto makeLabel = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setFixedHeight(31);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSize(11);
        f.setBold(true);
        l->setFont(f);
        // Gray fading into the hot-light blue.
        l->setStyleSheet(QStringLiteral(
            "color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #808080, stop:1 #0066cc);"));
        return l;
    };
    root->addSpacing(10);
    Label1 = makeLabel("Label1", QStringLiteral("Sono presenti messaggi."));
    Label2 = makeLabel("Label2", QStringLiteral("Si desidera scaricarli/visualizzarli adesso?"));
    root->addWidget(Label1);
    root->addWidget(Label2);
    // The stretch keeps the two labels at the top and the button bar at the bottom of the fixed
    // 433 by 127 window.
    root->addStretch(1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(35);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(6, 5, 6, 6);
    bar->addStretch(1);
    BSi = new QPushButton(QStringLiteral("SI"), Panel1);
    BSi->setObjectName(QStringLiteral("BSi"));
    BNo = new QPushButton(QStringLiteral("NO"), Panel1);
    BNo->setObjectName(QStringLiteral("BNo"));
    // Both buttons are 50 by 24 and sit at the right of the bar, after the stretch.
    for (QPushButton* b : {BSi, BNo}) {
        b->setFixedSize(50, 24);
        bar->addWidget(b);
    }
    root->addWidget(Panel1);
    connect(BSi, &QPushButton::clicked, this, [this] { done(6); }); // mrYes
    connect(BNo, &QPushButton::clicked, this, [this] { done(7); }); // mrNo
    kv::centraSulloSchermo(*this);
}

// True when the suffix after the last dot, in lower case, is in the list, or when the file exists
// and is executable. For example "Nota.EXE" is true even if it is missing, an existing
// "leggimi.txt" with execute permission is true, and a missing "leggimi.txt" is false.
bool FileEseguibile(const QString& path) {
    // Built once, on the first call.
    static const QStringList programmi = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("msi"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("vbs"),
        QStringLiteral("js"),  QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("ps1"),
        QStringLiteral("jar"), QStringLiteral("sh"),  QStringLiteral("py"),  QStringLiteral("pl"),
        QStringLiteral("desktop"), QStringLiteral("appimage"), QStringLiteral("run"), QStringLiteral("bin"),
        QStringLiteral("lnk"), QStringLiteral("reg"), QStringLiteral("hta"), QStringLiteral("cpl")};
    const QFileInfo fi(path);
    return programmi.contains(fi.suffix().toLower()) || (fi.exists() && fi.isExecutable());
}
