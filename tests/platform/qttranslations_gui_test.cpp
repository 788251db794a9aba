// Qt's own dialogs in Italian once the program loaded Qt's catalogue: the file chooser's labels,
// the standard buttons of dialogs and message boxes.
#include "platform/gui/MessageDialog.h"
#include "platform/gui/QtTranslations.h"
#include "platform/sys/FileChooser.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <clocale>
#include <langinfo.h>
#include <string>

TEST(TraduzioniQt, QtsOwnDialogsSpeakItalian) {
    ASSERT_TRUE(kv::installQtTranslations());
    EXPECT_TRUE(kv::installQtTranslations()) << "a second call keeps the one catalogue";
    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    const struct {
        QDialogButtonBox::StandardButton b;
        const char* english;
    } bottoni[] = {{QDialogButtonBox::Save, "Save"},
                   {QDialogButtonBox::Cancel, "Cancel"},
                   {QDialogButtonBox::Yes, "Yes"},
                   {QDialogButtonBox::No, "No"}};
    for (const auto& b : bottoni) {
        const QString testo = box.button(b.b)->text().remove(QLatin1Char('&'));
        EXPECT_FALSE(testo.isEmpty()) << b.english;
        if (QLatin1String(b.english) != QLatin1String("No")) EXPECT_NE(testo, QLatin1String(b.english));
    }
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annulla"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Salva"));

    // Qt's own file chooser: its "Look in:" label.
    QFileDialog dlg(nullptr, QStringLiteral("Scegli"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    bool cercaIn = false, inglese = false;
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        if (l->text() == QLatin1String("Look in:")) inglese = true;
        if (l->text().startsWith(QLatin1String("Cerca in"))) cercaIn = true;
    }
    EXPECT_FALSE(inglese);
    EXPECT_TRUE(cercaIn);
}

// The chooser opens in a folder that exists: the one asked for, else its nearest existing parent,
// never the process's working folder; a folder chooser can choose the folder it opens in.
TEST(TraduzioniQt, TheChooserOpensInAFolderThatExistsAndCanChooseIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString esiste = dir.path() + QStringLiteral("/Desktop");
    ASSERT_TRUE(QDir().mkpath(esiste));
    const struct {
        QString chiesta, aperta;
    } casi[] = {
        {esiste, esiste},
        {esiste + QStringLiteral("/EXPORT_BRENTI"), esiste},
        {esiste + QStringLiteral("/EXPORT/2026/dicembre"), esiste},
        {esiste + QStringLiteral("/../Desktop/EXPORT"), esiste},
        {QString(), QDir::homePath()},
        {QStringLiteral("EXPORT_BRENTI"), QDir::homePath()}, // relative: not the working folder
        {QStringLiteral("/nessuna/cartella/così"), QStringLiteral("/")},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.chiesta.toStdString());
        QString aperta;
        bool sceglibile = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            aperta = d->directory().absolutePath();
            QDialogButtonBox* b = d->findChild<QDialogButtonBox*>();
            ASSERT_NE(b, nullptr);
            QPushButton* scegli = b->button(QDialogButtonBox::Open);
            sceglibile = scegli && scegli->isEnabled();
            if (sceglibile) scegli->click();
            else d->reject();
        });
        kv::FileChooserRequest r;
        r.directory = true;
        r.save = false;
        r.title = QStringLiteral("Cartella di destinazione");
        r.folder = c.chiesta;
        const QString scelta = kv::showFileDialog(r);
        EXPECT_EQ(aperta, QDir(c.aperta).absolutePath());
        EXPECT_TRUE(sceglibile) << "the folder it opens in can be chosen";
        EXPECT_EQ(QDir(scelta).absolutePath(), QDir(c.aperta).absolutePath());
    }
}

// The dates of Qt's own dialogs come from the locale named for dates: Italian, unless the
// environment names one locale for everything.
TEST(TraduzioniQt, TheSystemDatesAreNamedItalianUnlessOneLocaleIsNamedForAll) {
    const QByteArray tutto = qgetenv("LC_ALL"), date = qgetenv("LC_TIME");
    const struct {
        const char *lcAll, *lcTime, *risultato;
    } casi[] = {{"", "", "it_IT.UTF-8"},
                {"", "C", "it_IT.UTF-8"},
                {"", "de_DE.UTF-8", "it_IT.UTF-8"},
                {"", "it_CH.UTF-8", "it_CH.UTF-8"},
                {"C", "", ""},
                {"de_DE.UTF-8", "C", "C"}};
    for (const auto& c : casi) {
        SCOPED_TRACE(std::string(c.lcAll) + " / " + c.lcTime);
        if (*c.lcAll) qputenv("LC_ALL", c.lcAll);
        else qunsetenv("LC_ALL");
        if (*c.lcTime) qputenv("LC_TIME", c.lcTime);
        else qunsetenv("LC_TIME");
        kv::dateDiSistemaInItaliano();
        EXPECT_EQ(qgetenv("LC_TIME"), QByteArray(c.risultato));
    }
    if (tutto.isEmpty()) qunsetenv("LC_ALL");
    else qputenv("LC_ALL", tutto);
    if (date.isEmpty()) qunsetenv("LC_TIME");
    else qputenv("LC_TIME", date);
}

// Naming the Italian locale for dates keeps the rest of the user's locale, also where the
// machine has no Italian locale (the C library refuses a locale named as a whole when one of its
// categories is missing); the programs started afterwards get the user's own LC_TIME back.
TEST(TraduzioniQt, NamingTheItalianDatesKeepsTheRestOfTheUsersLocale) {
    const QByteArray tutto = qgetenv("LC_ALL"), date = qgetenv("LC_TIME"), lingua = qgetenv("LANG");
    const std::string prima = std::setlocale(LC_ALL, nullptr);
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", "C");
    qputenv("LANG", "C.UTF-8");
    std::setlocale(LC_ALL, "C");
    kv::dateDiSistemaInItaliano();
    EXPECT_EQ(qgetenv("LC_TIME"), QByteArray("it_IT.UTF-8"));
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    // What the application does when it is made changes nothing of it.
    std::setlocale(LC_ALL, "");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    kv::ambienteDateDellUtente();
    EXPECT_EQ(qgetenv("LC_TIME"), QByteArray("C"));

    std::setlocale(LC_ALL, prima.c_str());
    if (tutto.isEmpty()) qunsetenv("LC_ALL");
    else qputenv("LC_ALL", tutto);
    if (date.isEmpty()) qunsetenv("LC_TIME");
    else qputenv("LC_TIME", date);
    if (lingua.isEmpty()) qunsetenv("LANG");
    else qputenv("LANG", lingua);
}
