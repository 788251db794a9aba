#include "mainwindow/UMessaggiPresenti.h"

#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

TForm7::TForm7(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QString());
    setFixedSize(433, 127);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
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
    for (QPushButton* b : {BSi, BNo}) {
        b->setFixedSize(50, 24);
        bar->addWidget(b);
    }
    root->addWidget(Panel1);
    connect(BSi, &QPushButton::clicked, this, [this] { done(6); }); // mrYes
    connect(BNo, &QPushButton::clicked, this, [this] { done(7); }); // mrNo
}

bool VerificaFirmaFile(const QString& file, const QString& sigFile, const QString& chiavePubblica, QString* errore) {
    auto fallito = [errore](const QString& text) {
        if (errore) *errore = text;
        return false;
    };
    QFile dati(file), firma(sigFile), chiave(chiavePubblica);
    if (!dati.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("File non leggibile: ") + file);
    if (!firma.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("Firma mancante: ") + sigFile);
    if (!chiave.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("Chiave pubblica mancante: ") + chiavePubblica);
    const QByteArray pem = chiave.readAll();
    const QByteArray sig = firma.readAll();
    const QByteArray contenuto = dati.readAll();

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                   &BIO_free);
    if (!bio) return fallito(QStringLiteral("Chiave pubblica non leggibile"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                             &EVP_PKEY_free);
    if (!key) return fallito(QStringLiteral("Chiave pubblica non valida"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return fallito(QStringLiteral("Verifica non disponibile"));
    const int id = EVP_PKEY_get_base_id(key.get());
    const EVP_MD* md = (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1)
        return fallito(QStringLiteral("Verifica non disponibile"));
    const int r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                                   static_cast<size_t>(sig.size()),
                                   reinterpret_cast<const unsigned char*>(contenuto.constData()),
                                   static_cast<size_t>(contenuto.size()));
    if (r != 1) return fallito(QStringLiteral("Firma non valida"));
    if (errore) errore->clear();
    return true;
}

QString ChiavePubblicaAggiornamenti() {
    const QString prg = DMQuillon ? DMQuillon->PRGDIR : QString();
    QString path = QStringLiteral("Aggiornamento.pem");
    if (DMQuillon) {
        const kv::IniFile ini(DMQuillon->FILE_CONFIGURAZIONE, kelvara::kCodificaCFGDB);
        path = ini.read(QStringLiteral("Aggiornamento"), QStringLiteral("ChiavePubblica"), path).trimmed();
    }
    return QDir::isAbsolutePath(path) ? path : QDir(prg).filePath(path);
}

bool FileEseguibile(const QString& path) {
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
