#pragma once
// Generated articles for tests and benchmarks: a deterministic set of article rows spread over
// several partitions of a list group, written into the group's partition tables (which must
// exist) through the block writer. The rows are returned too, so a test can work out what a
// search or a price must give.
#include "platform/data/SqlDatabase.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kvtest {

struct ArticoloGenerato {
    QString siglacodice, sigla, codice, codice2, ean, eanConfezione, descrizione;
    QString codFamsco, codFamstat;
    double przPubblico = 0, przNettoBase = 0, sc1 = 0, sce1 = 0;
    QString tabella; // the partition it was written to
};

struct OpzioniArticoli {
    int quanti = 3000;
    // Manufacturer codes; each article takes the next one in turn. Their first characters pick
    // the partitions.
    QStringList sigle = {"3MI", "ABB", "ACQ", "BTI", "GEW", "SIE", "VIM", "ZEN", "0PL"};
    unsigned seme = 1;
    // How many discount families ("F0", "F1", ...) and statistical families ("S0", ...) the
    // articles take in turn.
    int famiglieSconto = 5;
    int famiglieStatistiche = 3;
};

// The partition table of a code in a group ("MET" for the Metel group).
QString TabellaPartizione(const QString& gruppo, const QString& sigla);
// The article rows, without touching the database.
std::vector<ArticoloGenerato> GeneraArticoli(const QString& gruppo, const OpzioniArticoli& opzioni);
// Writes the rows into their partitions. False (with `errore`) when writing fails.
bool ScriviArticoli(kv::SqlDatabase& db, const std::vector<ArticoloGenerato>& righe, QString* errore = nullptr);
// The words the descriptions are made of.
const QStringList& ParoleDescrizione();

} // namespace kvtest
