// Qt's own dialogs in Italian once the program loaded Qt's catalogue: the file chooser's labels,
// the standard buttons of dialogs and message boxes.
#include "platform/gui/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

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
