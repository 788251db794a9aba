#include "platform/sys/Notifier.h"
#include "platform/sys/CartelleUtente.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString uniqueClass(const char* tag) {
    return QStringLiteral("KvTest%1_%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid());
}

// Runs `send` on another thread while this thread's event loop serves the listener.
int sendFromThread(const QString& cls, qint64 msg, qint64 w, qint64 l, int timeoutMs, qint64* answer) {
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread sender([&]() {
        result = kv::sendWindowMessage(cls, msg, w, l, timeoutMs, answer);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done) loop.quit();
    });
    poll.start(5);
    loop.exec();
    sender.join();
    return result;
}

} // namespace

TEST(Notifier, NobodyListeningAnswersOne) {
    EXPECT_EQ(kv::sendWindowMessage(uniqueClass("none"), kv::WM_USER + 4242, 0, 1, 500), 1);
}

TEST(Notifier, ListenerReceivesMessageAndParametersBeforeSenderReturns) {
    const QString cls = uniqueClass("rx");
    kv::WindowMessageListener listener(cls);
    ASSERT_TRUE(listener.listen());
    kv::WindowMessage got;
    int calls = 0;
    listener.setHandler([&](const kv::WindowMessage& m) {
        got = m;
        ++calls;
        return qint64(77);
    });

    qint64 answer = 0;
    EXPECT_EQ(sendFromThread(cls, 5266, 0, 2, 5000, &answer), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.message, 5266);
    EXPECT_EQ(got.wParam, 0);
    EXPECT_EQ(got.lParam, 2);
    EXPECT_EQ(answer, 77);  // the handler had run when the sender returned

    // Several messages in a row each arrive.
    EXPECT_EQ(sendFromThread(cls, 5266, 3, -9, 5000, nullptr), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(got.wParam, 3);
    EXPECT_EQ(got.lParam, -9);
}

TEST(Notifier, SecondListenerOnALiveNameStepsBackAndTakesOverAfterwards) {
    const QString cls = uniqueClass("dup");
    auto first = std::make_unique<kv::WindowMessageListener>(cls);
    ASSERT_TRUE(first->listen());
    kv::WindowMessageListener second(cls);
    EXPECT_FALSE(second.listen());
    first.reset();
    EXPECT_TRUE(second.listen());
    EXPECT_EQ(sendFromThread(cls, 1, 0, 0, 2000, nullptr), 0);
}

TEST(Notifier, ClassNameCannotLeaveTheSocketFolder) {
    const QString cartella = kv::cartellaPrivata(QStringLiteral("wm"));
    ASSERT_FALSE(cartella.isEmpty());
    for (const char* name : {"../../etc/x", "a/b", "TFMainDiZ", "sp ace"}) {
        const QString socket = kv::windowMessageSocketName(QString::fromLatin1(name));
        EXPECT_EQ(QFileInfo(socket).absolutePath(), cartella) << name;
        const QString file = QFileInfo(socket).fileName();
        EXPECT_FALSE(file.contains(QLatin1String(".."))) << name;
        EXPECT_TRUE(file.startsWith(QLatin1String("kelvara-wm-"))) << name;
    }
}

