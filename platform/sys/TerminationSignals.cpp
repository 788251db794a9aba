// SIGTERM and SIGINT through a self-pipe into the event loop (see TerminationSignals.h).
#include "platform/sys/TerminationSignals.h"
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

int g_writeFd = -1;
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_writeFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    }
    errno = saved;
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
    if (saved_)
        for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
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
    return ok;
}

void TerminationSignals::onReadable() {
    unsigned char byte = 0;
    while (::read(fds_[0], &byte, 1) == 1)
        if (handler_) handler_(byte);
}

} // namespace kv
