#pragma once
// The hit count of a search computed away from the window: on an attachment of its own to the
// same database (its own read-only transaction) in a thread of its own, so that the first rows of
// a search are shown while the count statement reads the partitions, and the window stays
// responsive meanwhile.
//
// One count at a time: starting one drops the one that was asked before (the engine is told to
// stop it when it is running) and only the last count started reports. The result arrives as
// the signal Contato in the thread of this object, through its event loop; a count that was
// dropped or cancelled never reports. The attachment is opened at the first count and kept; no
// statement stays prepared on it between counts (the partitions stay free for schema changes).
#include "database/UDMQuillon_Ricerca.h"
#include "platform/data/SqlDatabase.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace kelvara {

class TConteggioRicerca : public QObject {
    Q_OBJECT
public:
    // `parametri`: the connection parameters of the database the searches read.
    explicit TConteggioRicerca(const kv::SqlParams& parametri, QObject* parent = nullptr);
    ~TConteggioRicerca() override; // stops the count running and waits for the thread

    // Starts counting the hits of `r`; answers the number of this count (from 1).
    int Avvia(const IstruzioniRicerca& r);
    // Drops the count asked last: it never reports.
    void Annulla();
    // True while the count started last has not reported and was not dropped.
    bool InCorso() const { return attivo_ != 0; }

signals:
    // Count number `numero` found `conteggio` hits (as ContaRicerca gives them).
    void Contato(int numero, int conteggio);
    // Count number `numero` cannot run here: the second attachment cannot be opened. The caller
    // counts on its own connection.
    void NonDisponibile(int numero);

private:
    struct Lavoro {
        int numero = 0;
        IstruzioniRicerca ricerca;
    };
    void ciclo();
    void consegna(int numero, int conteggio, bool disponibile);
    void fermaCorrente(); // the mutex held

    const kv::SqlParams parametri_;
    QThread* thread_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Lavoro> prossimo_; // asked and not yet taken
    int corrente_ = 0;               // running in the thread (0: none)
    bool fine_ = false;
    std::atomic<unsigned> handle_{0}; // the thread's attachment, for stopping its statement
    int numerati_ = 0;
    int attivo_ = 0; // the count that may report (this object's thread only)
};

} // namespace kelvara
