// Tab through a window as the user does.
#include "tests/support/GiroTab.h"

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace kvtest {

QString nome(const QWidget* w) {
    if (!w) return QStringLiteral("(none)");
    return QStringLiteral("%1:%2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
}

int diversi(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Presses Tab from the window's first stop until the focus comes back to it: every stop on the
// way, each checked for a focus the eye can see (its picture with the focus and without differs
// by more than a text cursor's few pixels).
void GiroDelTab(QWidget& w, const char* quale) {
    SCOPED_TRACE(quale);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QApplication::processEvents();
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != &w) {
        // Nothing has the focus yet: Tab gives it to the first stop, as for the user.
        QTest::keyClick(&w, Qt::Key_Tab);
        QApplication::processEvents();
    }
    QWidget* primo = QApplication::focusWidget();
    ASSERT_NE(primo, nullptr) << "no control takes the focus";
    QStringList fermate;
    bool tornato = false;
    for (int i = 0; i < 40 && !tornato; ++i) {
        QWidget* fw = QApplication::focusWidget();
        ASSERT_NE(fw, nullptr);
        fermate << nome(fw);
        const QImage con = fw->grab().toImage();
        QTest::keyClick(fw, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* dopo = QApplication::focusWidget();
        ASSERT_NE(dopo, fw) << "Tab stays in " << nome(fw).toStdString() << " after " << fermate.join(", ").toStdString();
        const QImage senza = fw->grab().toImage();
        EXPECT_GT(diversi(con, senza), 40) << "no visible focus on " << nome(fw).toStdString() << " (" << fw->width()
                                            << "x" << fw->height() << ")";
        tornato = dopo == primo;
    }
    EXPECT_TRUE(tornato) << "the stops never came round: " << fermate.join(", ").toStdString();
    EXPECT_GE(fermate.size(), 2) << fermate.join(", ").toStdString();
}

} // namespace kvtest
