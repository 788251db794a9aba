// SIGTERM and SIGINT through a self-pipe into the event loop (see TerminationSignals.h).
#include "platform/sys/TerminationSignals.h"
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace kv {

namespace {

int g_writeFd = -1;
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGTERM, SIGINT};
TerminationSignals* g_installed = nullptr;
// The thread that held the signals, while they are held there.
bool g_holding = false;
bool g_everHeld = false;
pthread_t g_holder;
std::atomic<bool> g_forced{false};

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_writeFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    }
    errno = saved;
}

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

} // namespace

TerminationSignals::TerminationSignals(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
    g_writeFd = fds_[1];
}

TerminationSignals::~TerminationSignals() {
    // A signal from here on finds the program at its end: it waits until the process is gone.
    if (g_everHeld && !g_holding) hold();
    if (saved_)
        for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    if (g_installed == this) g_installed = nullptr;
    if (g_writeFd == fds_[1]) g_writeFd = -1;
    delete notifier_;
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

bool TerminationSignals::install() {
    if (fds_[1] < 0) return false;
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        // The handlers found at the first install are the ones given back at the end.
        struct sigaction* previous = saved_ ? nullptr : &g_previous[i];
        ok = ::sigaction(kSignals[i], &sa, previous) == 0 && ok;
    }
    saved_ = true;
    g_installed = this;
    return ok;
}

void TerminationSignals::hold() {
    const sigset_t set = terminationSet();
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    g_holding = true;
    g_everHeld = true;
    g_holder = ::pthread_self();
}

void TerminationSignals::reclaim() {
    if (g_installed) g_installed->install();
    // Without our handler a held signal would end the process at once: it keeps waiting.
    if (!g_installed || !g_holding || !::pthread_equal(g_holder, ::pthread_self())) return;
    const sigset_t set = terminationSet();
    if (::pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0) g_holding = false;
}

bool TerminationSignals::held() {
    sigset_t current;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0) return false;
    return sigismember(&current, SIGTERM) == 1 && sigismember(&current, SIGINT) == 1;
}

void TerminationSignals::onReadable() {
    unsigned char byte = 0;
    while (::read(fds_[0], &byte, 1) == 1)
        if (handler_) handler_(byte);
}

void forceTermination() { g_forced = true; }
bool terminationForced() { return g_forced; }
void clearForcedTermination() { g_forced = false; }

} // namespace kv
