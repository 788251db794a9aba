#pragma once
// Test helpers for the exports: a progress window that records what was done with it (and a
// suite base that records every window a test opens), the navigator's table of lists they
// read, and the lines of a text file as the exports write it (Windows-1252, every line ended
// by CR LF).
#include "platform/data/MemTable.h"
#include "platform/sys/Progress.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace kvtest {

// A progress window that reports what was done with it.
struct Finestra {
    QString caption;
    bool cancel = false;
    int maximum = 0, moved = 0, advanced = 0;
    bool closed = false;
};
struct Registro {
    std::vector<Finestra> finestre;
    QList<QPointer<kv::ProgressWindow>> vive;
    // Called when a window takes its caption (the test may cancel one of them there).
    std::function<void(const QString&)> allApertura;
};
class FinestraRegistrata : public kv::ProgressWindow {
public:
    FinestraRegistrata(QObject* owner, Registro* r) : kv::ProgressWindow(owner), reg(r), i(int(r->finestre.size())) {
        r->finestre.emplace_back();
        r->vive << QPointer<kv::ProgressWindow>(this);
    }
    Finestra& f() { return reg->finestre[size_t(i)]; }
    void setCaption(const QString& c) override {
        kv::ProgressWindow::setCaption(c);
        const bool prima = f().caption.isEmpty();
        f().caption = c;
        if (prima && reg->allApertura) reg->allApertura(c);
    }
    void setMaximum(int m) override {
        kv::ProgressWindow::setMaximum(m);
        f().maximum = m;
    }
    void setPosition(int p) override {
        kv::ProgressWindow::setPosition(p);
        if (p > 0 && !f().closed) f().advanced = p;
    }
    void setCancelVisible(bool v) override {
        kv::ProgressWindow::setCancelVisible(v);
        f().cancel = v;
    }
    void moveBy(int dy) override {
        kv::ProgressWindow::moveBy(dy);
        f().moved += dy;
    }
    void closeWindow() override {
        f().closed = true;
        kv::ProgressWindow::closeWindow();
    }
    Registro* reg;
    int i;
};

// The base of an export suite: each test has a temporary folder (dir) and its progress windows
// recorded in reg; the previous window factory is put back after the test.
class ProvaConFinestre : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        precedente = kv::setProgressFactory([this](QObject* owner) { return new FinestraRegistrata(owner, &reg); });
    }
    void TearDown() override { kv::setProgressFactory(precedente); }

    QTemporaryDir dir;
    Registro reg;
    kv::ProgressFactory precedente;
};

// The navigator's table of lists (GRUPPO, SIGLA, DENOMINAZIONE, SELEZIONATO), one row per
// (group, code, name, mark).
std::unique_ptr<kv::MemTable> ElencoListini(const std::vector<std::array<QString, 4>>& righe);

// The lines of a Windows-1252 file, each of which must end with CR LF; a marker line
// ("<missing>", "<no CR LF at the end>", "<bare LF>") when the file is not such a file.
QStringList righeFile(const QString& path);

} // namespace kvtest
