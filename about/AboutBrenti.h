#pragma once
// AboutBrenti: the about window as a shared library, loaded on demand by the program and by the
// host library. This header is all a caller needs: the abstract window TFAbsAbout, whose last
// virtual operation is GoFunction, and the five exported functions.
//
// A caller loads the library by absolute path, resolves a creator by name, talks to the window
// through GoFunction ("CAMBIASTILE" with a look's name, "SHOWMODAL"), deletes the window and
// then unloads the library. The creators ignore their arguments (pass 0, two empty texts and
// false); they differ only in their signatures, which the caller must match. The window has no
// parent and is not shown yet; the caller owns it. The caller's QApplication must exist.
// Texts read from the window (its title, its components' texts) may refer to the library's own
// memory: a caller that keeps one after unloading the library keeps a copy of its own.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <cstdint>

class TFAbsAbout : public QDialog {
public:
    explicit TFAbsAbout(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags()) : QDialog(parent, f) {}
    ~TFAbsAbout() override = default;

    // Runs the named command (compared in upper case) with its argument and answers.
    virtual QVariant GoFunction(const QString& NameFunction, const QVariant& a) = 0;
};

extern "C" {
TFAbsAbout* CreateAboutForm(int32_t n, const QString& s1, const QString& s2);
TFAbsAbout* CreateAboutFormXml(int32_t n, const QString& s1, const QString& s2, bool b1, bool b2);
TFAbsAbout* CreateAboutFormAppData(int32_t n, const QString& s1, const QString& s2, bool b1);
// Kept for callers that call them around the window's life; they do nothing.
void dxInitializeGDIPlus();
void dxFinalizeGDIPlus();
}

using TCreateAboutForm = TFAbsAbout* (*)(int32_t, const QString&, const QString&);
using TCreateAboutFormXml = TFAbsAbout* (*)(int32_t, const QString&, const QString&, bool, bool);
using TCreateAboutFormAppData = TFAbsAbout* (*)(int32_t, const QString&, const QString&, bool);
