// The main window's about command: the library is loaded from the program folder, the window is
// shown in the Obsidian look with this program's legal notice, and after it is closed the window
// is freed and the library unloaded.
#include "mainwindow/UMainListini.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString libreria() { return qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/about/AboutBrenti.so"); }

bool mappata(const QString& percorso) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(maps.readAll()).contains(percorso);
}

// A text of the window may refer to the library's memory: keep a copy of its own.
QString proprio(const QString& s) { return QString(s.constData(), s.size()); }

struct Vista {
    QString titolo, stile, etichetta;
    int stile1 = -1;
    bool caricata = false;
    bool fotografata = false;
};

// Waits for the about window, notes what it shows and presses "Chiudi"; gives up after 10 s.
void chiudiQuandoAppare(Vista& vista, const QString& percorso) {
    auto* timer = new QTimer;
    auto giri = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, giri, &vista, percorso] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->objectName() == QLatin1String("FAbout")) {
            vista.titolo = proprio(w->windowTitle());
            vista.stile = proprio(w->property("Stile").toString());
            vista.stile1 = w->property("Stile_1").toInt();
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("RxLabel1"))) vista.etichetta = proprio(l->text());
            vista.caricata = mappata(percorso);
            vista.fotografata = kvtest::SalvaSchermata(*w, QStringLiteral("about"));
            if (auto* b = w->findChild<QAbstractButton*>(QStringLiteral("BChiudi"))) b->click();
            timer->deleteLater();
        } else if (++*giri > 500) {
            if (w) w->close();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

class About : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    void SetUp() override {
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_.append(r.text);
            return 1;
        });
        w_ = std::make_unique<TWMainListini>(nullptr, 0);
    }
    void TearDown() override {
        w_->CloseDisabled = false;
        w_.reset();
        kv::setMessageDlgHook(previous_);
        QFile::remove(copia());
    }
    static QString copia() { return t_->programDir() + QStringLiteral("/AboutBrenti.so"); }

    static inline kvtest::TestDatabase* t_ = nullptr;
    std::unique_ptr<TWMainListini> w_;
    kv::MessageHandler previous_;
    QStringList messaggi_;
};

TEST_F(About, FinestraNelLookObsidianPoiLiberataEScaricata) {
    ASSERT_TRUE(QFile::copy(libreria(), copia()));
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta);
        Vista vista;
        chiudiQuandoAppare(vista, copia());
        w_->MostraAbout();
        EXPECT_EQ(vista.titolo, QStringLiteral("Circa ..."));
        EXPECT_EQ(vista.stile, QStringLiteral("Office2007Obsidian"));
        EXPECT_EQ(vista.stile1, 9);
        // the running program's legal notice: this test program carries the build's block
        EXPECT_EQ(vista.etichetta, QStringLiteral("Copyright (C) Orvik. Tutti i diritti riservati."));
        EXPECT_TRUE(vista.caricata);
        EXPECT_TRUE(vista.fotografata);
        EXPECT_FALSE(mappata(copia())) << "the library is unloaded when the window is closed";
    }
    EXPECT_TRUE(messaggi_.isEmpty()) << messaggi_.join(u'|').toStdString();
}

TEST_F(About, LibreriaMancanteOSenzaCreatore) {
    w_->MostraAbout();
    EXPECT_EQ(messaggi_, QStringList{QStringLiteral("Impossibile caricare la libreria AboutBrenti.so.")});

    // A shared library that does not hold the creator.
    messaggi_.clear();
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/about/about_senza_creatore.so"),
                            copia()));
    w_->MostraAbout();
    EXPECT_EQ(messaggi_, QStringList{QStringLiteral("La libreria AboutBrenti.so non contiene CreateAboutFormAppData.")});
    EXPECT_FALSE(mappata(copia()));
}

TEST_F(About, ItemsLastOfTheSettingsMenuAndFirstOfTheUpdateMenu) {
    const QList<QAction*> impostazioni = w_->PopInfo->actions();
    ASSERT_GE(impostazioni.size(), 2);
    EXPECT_TRUE(impostazioni[impostazioni.size() - 2]->isSeparator());
    QAction* voce = impostazioni.last();
    EXPECT_EQ(voce->text(), QStringLiteral("Informazioni su..."));
    const QList<QAction*> aggiornamento = w_->PopInfoBrentiKormel->actions();
    ASSERT_EQ(aggiornamento.size(), 2);
    EXPECT_EQ(aggiornamento[0]->text(), QStringLiteral("Informazioni su..."));
    EXPECT_EQ(aggiornamento[1], w_->MenuLiveUpd);
    // Both run the about command (here without the library: its message).
    voce->trigger();
    aggiornamento[0]->trigger();
    EXPECT_EQ(messaggi_, QStringList(2, QStringLiteral("Impossibile caricare la libreria AboutBrenti.so.")));
}

} // namespace
