/*
 * Sends numbered window messages with two parameters to a listener found by class name and checks
 * what comes back. sendWindowMessage blocks until the listener's handler has answered, so
 * sendFromThread runs it on another thread while this thread's event loop serves the listener. The
 * return values show the outcome: 1 when nobody listens, 0 when the message was delivered. Each
 * class name maps to a socket in a private folder, and the last test uses that socket with a
 * server of its own.
 */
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

// The process id keeps names apart between test processes running at once.
QString uniqueClass(const char* tag) {
    return QStringLiteral("KvTest%1_%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid());
}

// Runs `send` on another thread while this thread's event loop serves the listener.
int sendFromThread(const QString& cls, qint64 msg, qint64 w, qint64 l, int timeoutMs, qint64* answer) {
    // Atomic because the sender thread writes them while this thread reads them.
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread sender([&]() {
        result = kv::sendWindowMessage(cls, msg, w, l, timeoutMs, answer);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    // Every 5 ms the loop checks whether the sender has finished and then quits.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done) loop.quit();
    });
    poll.start(5);
    loop.exec();
    // Joined only after the loop, so result holds the sender's final value.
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
    // The handler's return value, 77, comes back through answer.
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
    // A second listener on a name already in use refuses to listen; once the first is destroyed,
    // the same object can listen on it.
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
        // Whatever the name holds, slashes, dots or spaces, the socket stays directly in the
        // folder.
        EXPECT_EQ(QFileInfo(socket).absolutePath(), cartella) << name;
        const QString file = QFileInfo(socket).fileName();
        EXPECT_FALSE(file.contains(QLatin1String(".."))) << name;
        EXPECT_TRUE(file.startsWith(QLatin1String("kelvara-wm-"))) << name;
    }
}

TEST(Notifier, OneBoundForTheWholeSendHoweverTheReceiverAnswers) {
    // A receiver that takes the message and answers one byte at a time, each byte well within
    // the timeout: the sender gives up once the timeout has passed since it began.
    const QString cls = uniqueClass("goccia");
    // The server below is raw, bound to the same socket path that sendWindowMessage connects to.
    const QByteArray path = QFile::encodeName(kv::windowMessageSocketName(cls));
    ASSERT_FALSE(path.isEmpty());
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zeroed addr already provides.
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    // bind fails if the socket file already exists, which is why unlink comes first.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    std::thread goccia([server] {
        const int c = ::accept(server, nullptr, nullptr);
        if (c < 0) return;
        char frame[24];
        size_t letti = 0;
        // Reads up to 24 bytes of the request and stops early on end of file or error.
        while (letti < sizeof frame) {
            const ssize_t n = ::read(c, frame + letti, sizeof frame - letti);
            if (n <= 0) break;
            letti += size_t(n);
        }
        // Eight bytes at 400 ms each take 3.2 s, well past the 1000 ms timeout.
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of SIGPIPE.
            if (::send(c, "\0", 1, MSG_NOSIGNAL) != 1) break;
        }
        ::close(c);
    });
    qint64 answer = -1;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(kv::sendWindowMessage(cls, 1, 0, 0, 1000, &answer), 0); // delivered, no answer in time
    const qint64 elapsed = clock.elapsed();
    goccia.join();
    ::close(server);
    ::unlink(path.constData());
    // Without a complete answer in time, answer keeps the value it had before.
    EXPECT_EQ(answer, -1);
    // One timeout, not one per byte (eight bytes at 400 ms would hold it over three seconds).
    EXPECT_LT(elapsed, 2500);
}
