#pragma once
// The one HTTP client of the system (libcurl): GET into a file, HEAD, a GET that reads only the
// head of the answer, the final status code.
//
// - Only http and https are spoken, also when a redirect points elsewhere; redirects are followed
//   up to a limit.
// - A GET writes the body to a temporary file beside the destination and renames it into place
//   only when the transfer completed and the final status is below 300; otherwise nothing is
//   left behind and an existing destination is not touched.
// - Connect timeout, stall timeout (no byte received for that long) and a low-speed limit (fewer
//   bytes per second than the limit over a stretch of time) are settable.
// - The transfer runs on the calling thread in short steps (a wait on the socket of at most
//   about 50 ms each); between steps user-interface events are pumped (kv::pumpEvents) so
//   windows repaint and an "Interrompi" button can be clicked, and the transfer ends at the next
//   step once cancel() was called or an HttpCancelScope open on this thread says so. Because of
//   the pumping, one request at a time: a request started while another runs is refused at once.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace kv {

// The low-speed limit a transfer gets when its options do not give one: fewer than
// bytesPerSecond bytes per second over `seconds` seconds end it. 0 in either turns it off.
// Built in: 100 bytes per second over 30 seconds; the program sets it from its settings.
struct LowSpeedLimit {
    qint64 bytesPerSecond = 100;
    int seconds = 30;
};
void setLowSpeedDefaults(LowSpeedLimit limit);
LowSpeedLimit lowSpeedDefaults();

// While a scope is open, every transfer that runs on its thread ends (within a step) as soon as
// the scope was cancelled or its test answers true: a window opens one around its update loop
// with its interruption flag ("Interrompi"), so that the downloads deep inside the loop stop on
// the click without each of them being handed the flag. Scopes nest; any open one stops.
class HttpCancelScope {
public:
    explicit HttpCancelScope(std::function<bool()> interrupted = {});
    ~HttpCancelScope();
    HttpCancelScope(const HttpCancelScope&) = delete;
    HttpCancelScope& operator=(const HttpCancelScope&) = delete;

    void cancel() { cancelled_ = true; }
    bool cancelled() const;
    // True when a scope open on this thread is cancelled.
    static bool anyCancelled();

private:
    std::function<bool()> interrupted_;
    std::atomic<bool> cancelled_{false};
    HttpCancelScope* outer_ = nullptr;
};

struct HttpOptions {
    int connectTimeoutMs = 20000;
    // The transfer fails when no byte arrives for this long (also while waiting for the answer).
    int stallTimeoutMs = 60000;
    // Whole transfer limit; 0 for none.
    int totalTimeoutMs = 0;
    // Low-speed limit: the transfer fails when fewer than lowSpeedBytesPerSecond bytes per second
    // arrive over lowSpeedSeconds seconds (counted from the start of the request). -1: the
    // process default (lowSpeedDefaults()); 0: no limit.
    qint64 lowSpeedBytesPerSecond = -1;
    int lowSpeedSeconds = -1;
    int maxRedirects = 10;
    bool followRedirects = true;
    QByteArray userAgent = "Kelvara/4.0";
    // Pump user-interface events while the transfer runs.
    bool pumpEvents = true;
};

struct HttpResult {
    long status = 0;      // final HTTP status; 0 when no answer came
    bool completed = false; // the transfer ended without a transport error
    bool saved = false;   // GET: the destination now holds the body
    bool refused = false; // another request was running
    bool cancelled = false; // cancel() or an HttpCancelScope ended it
    bool tooSlow = false;   // the low-speed limit ended it
    bool stalled = false;   // the stall timeout ended it
    bool destinationFailed = false; // GET: the destination could not be written (nothing was asked of the server)
    qint64 bytes = 0;     // body bytes received of the final answer
    // Empty on success. An interruption: "Download interrotto"; the limits name the server as
    // host:port ("Il server 127.0.0.1:8000 trasmette troppo lentamente: meno di 100 byte al
    // secondo per 30 secondi.", "Il server ... non ha trasmesso nulla per 60 secondi.").
    QString error;
    QString finalUrl;
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpOptions& options() { return options_; }

    // Called once the head of the final answer arrived (status below 300), with the announced
    // length (-1 when unknown); then after each piece of body with the bytes so far and the
    // announced length; then once at the end of a completed transfer.
    std::function<void(qint64 expected)> onBegin;
    std::function<void(qint64 soFar, qint64 expected)> onProgress;
    std::function<void()> onEnd;

    HttpResult get(const QString& url, const QString& destFile);
    HttpResult head(const QString& url);
    // A GET that ends as soon as the head of the final answer arrived: the body is neither
    // read nor kept, only the status tells (for servers that refuse HEAD). `completed` is true
    // when the answer's head arrived.
    HttpResult probe(const QString& url);

    // Asks the running transfer of this client to stop (from a callback or a pumped event).
    // error() of its result is "Download interrotto".
    void cancel() { cancel_ = true; }

    // True while any request of any client runs.
    static bool busy();

private:
    struct Transfer;
    enum class Mode { Get, Head, Probe };
    HttpResult perform(const QString& url, const QString* destFile, Mode mode);
    // Runs the prepared transfer to its end (or until it is stopped); curl's outcome.
    int runTransfer(void* curl, Transfer& t);
    LowSpeedLimit lowSpeed() const;

    HttpOptions options_;
    std::atomic<bool> cancel_{false};
};

} // namespace kv
