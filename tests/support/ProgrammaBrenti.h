#pragma once
// The wholesaler edition's program as a user starts it, for tests that run it whole
// (EseguiKelvara): a program folder whose brand "AB" has an older list (two articles, activated,
// dated 02/03/2020), and the wholesaler's loopback server publishing the brand list, the
// discounts and a newer list of the brand. The settings name the customer "C001", the list "L1"
// and the server, so that the program makes its own data module; the downloads go under the
// folder's "appdata".
//
//     kvtest::ProgrammaBrenti p;
//     ASSERT_TRUE(p.errore().isEmpty()) << p.errore().toStdString();
//     kvtest::Gocciola(p.server(), p.percorso("VOVAZAB.txt"));
//     EseguiKelvara(*qApp, p.opzioni());
//     EXPECT_EQ(p.articoli(), p.prima());
#include "mainwindow/UKelvara.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kvtest {

class ProgrammaBrenti {
public:
    ProgrammaBrenti();
    ~ProgrammaBrenti();
    ProgrammaBrenti(const ProgrammaBrenti&) = delete;
    ProgrammaBrenti& operator=(const ProgrammaBrenti&) = delete;

    // Empty when everything was made.
    const QString& errore() const { return errore_; }
    kv::test::HttpServer& server() { return *server_; }
    // The server's path of one of its files ("/lis/BRENTI/" + name).
    static QString percorso(const QString& nome);
    OpzioniAvvio opzioni() const;

    // The date of the brand's older list.
    static QDate dataVecchia() { return QDate(2020, 3, 2); }
    // The brand's articles now, as "code description" in code order, and before any run.
    QStringList articoli() const;
    const QStringList& prima() const { return prima_; }
    // The brand's date in the catalogue now.
    QDate data() const;
    // Files left in the downloads folder.
    QStringList scaricati() const;
    // OTHERCFG.TXT as the program left it (written by the main window's close).
    QByteArray altri() const;

private:
    QString prepara();

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> t_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString tabella_;
    QStringList prima_;
    QString errore_;
};

} // namespace kvtest
