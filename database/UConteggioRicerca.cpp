// The hit count of a search on a second attachment in a thread of its own.
#include "database/UConteggioRicerca.h"

#include "platform/data/FbStatement.h"
#include "platform/data/SqlQuery.h"

#include <QThread>

namespace kelvara {

TConteggioRicerca::TConteggioRicerca(const kv::SqlParams& parametri, QObject* parent)
    : QObject(parent), parametri_(parametri) {
    thread_ = QThread::create([this] { ciclo(); });
    thread_->setObjectName(QStringLiteral("ConteggioRicerca"));
    thread_->start();
}

TConteggioRicerca::~TConteggioRicerca() {
    {
        std::lock_guard<std::mutex> l(m_);
        fine_ = true;
        prossimo_.reset();
        fermaCorrente();
    }
    cv_.notify_all();
    thread_->wait();
    delete thread_;
}

void TConteggioRicerca::fermaCorrente() {
    if (corrente_ == 0) return;
    if (const unsigned h = handle_.load()) kv::fb::cancelOperation(h);
}

int TConteggioRicerca::Avvia(const IstruzioniRicerca& r) {
    const int numero = ++numerati_;
    attivo_ = numero;
    {
        std::lock_guard<std::mutex> l(m_);
        prossimo_ = Lavoro{numero, r};
        fermaCorrente();
    }
    cv_.notify_all();
    return numero;
}

void TConteggioRicerca::Annulla() {
    if (attivo_ == 0) return;
    attivo_ = 0;
    std::lock_guard<std::mutex> l(m_);
    prossimo_.reset();
    fermaCorrente();
}

void TConteggioRicerca::consegna(int numero, int conteggio, bool disponibile) {
    // Delivered through this object's event loop; dropped when the object is gone.
    QMetaObject::invokeMethod(
        this,
        [this, numero, conteggio, disponibile] {
            if (numero != attivo_) return; // dropped, or a newer count was asked
            attivo_ = 0;
            if (disponibile) emit Contato(numero, conteggio);
            else emit NonDisponibile(numero);
        },
        Qt::QueuedConnection);
}

void TConteggioRicerca::ciclo() {
    std::unique_ptr<kv::SqlDatabase> db;
    while (true) {
        Lavoro lavoro;
        {
            std::unique_lock<std::mutex> l(m_);
            cv_.wait(l, [this] { return fine_ || prossimo_.has_value(); });
            if (fine_) break;
            lavoro = std::move(*prossimo_);
            prossimo_.reset();
            corrente_ = lavoro.numero;
        }
        if (!db) {
            db = std::make_unique<kv::SqlDatabase>();
            if (!db->open(parametri_)) db.reset();
            else handle_.store(db->fbHandle());
        }
        int conteggio = 1;
        bool riuscito = false;
        if (db) {
            conteggio = ContaRicerca(*db, lavoro.ricerca, &riuscito);
            // A stop meant for the count before may reach this one: a count that failed and is
            // still wanted runs once more.
            bool ancora;
            {
                std::lock_guard<std::mutex> l(m_);
                ancora = !fine_ && !prossimo_.has_value();
            }
            if (!riuscito && ancora) conteggio = ContaRicerca(*db, lavoro.ricerca, &riuscito);
            // No statement stays prepared on this attachment between counts.
            db->statementCache()->clear();
        }
        {
            std::lock_guard<std::mutex> l(m_);
            corrente_ = 0;
        }
        consegna(lavoro.numero, conteggio, db != nullptr);
    }
    handle_.store(0);
    db.reset();
}

} // namespace kelvara
