// A message written to a terminal (no dialog and no hook: a tool, a headless run) keeps its lines:
// the carriage returns that part them in the dialog become line feeds on standard error; a
// question nobody saw is answered No.
#include "platform/sys/MessageDlg.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the call writes to standard error.
template <typename F>
QByteArray StandardError(const QString& file, F call) {
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

TEST(MessageOnTheTerminal, EachLineOfTheMessageOnItsOwnLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const kv::MessageHandler hook = kv::setMessageDlgHook({});
    struct Caso {
        const char* testo;
        int bottoni;
        QByteArray scritto;
        int risposta;
    } casi[] = {
        {"Destinazione non ammessa:\r/x/y.xls\rIl percorso non è completo.", kv::mbOK,
         "Destinazione non ammessa:\n/x/y.xls\nIl percorso non è completo.\n", kv::mrOk},
        // A question nobody saw is answered No (Cancel): nothing unconfirmed is done.
        {"Riga uno\r\nRiga due\nRiga tre", kv::mbYesNo, "Riga uno\nRiga due\nRiga tre\n", kv::mrNo},
        {"Cancellare?", kv::mbOKCancel, "Cancellare?\n", kv::mrCancel},
        {"Una riga sola", kv::mbOK, "Una riga sola\n", kv::mrOk},
    };
    for (const Caso& c : casi) {
        int risposta = 0;
        const QByteArray scritto = StandardError(dir.filePath("stderr.txt"), [&] {
            risposta = kv::MessageDlg(QString::fromUtf8(c.testo), kv::MsgType::Error, c.bottoni);
        });
        EXPECT_EQ(scritto.toStdString(), c.scritto.toStdString()) << c.testo;
        EXPECT_EQ(risposta, c.risposta) << c.testo;
    }
    kv::setMessageDlgHook(hook);
}
