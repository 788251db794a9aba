#pragma once
// The main window's exports that the navigator frames call: the family files of a code and the
// marked lists in one file (delimited or Metel-like). They run on the data module's connection
// with the main window as owner of their progress windows. An error the export does not handle
// itself ends it with the error shown to the user (what was written stays); the answer is then
// false (or "" for the text results).
#include <QObject>
#include <QString>

class TFrameElencoListini;
namespace kv { class MemTable; }

// The family files (suff "FSC" discount families, anything else statistical ones).
bool EstraiFSTFSC(QObject* owner, const QString& nf, const QString& listino, const QString& sigla,
                  const QString& suff);
// "OK", or "" after an error was shown.
QString EsportaListinoGrossista(QObject* owner, kv::MemTable& TLis, const QString& nomefile);
QString EsportaFormatoMetel(QObject* owner, kv::MemTable& TLis, const QString& nomefile);

// Gives a navigator frame the one-file exports of the main window `owner`.
void CollegaEsportazioniElenco(TFrameElencoListini& frame, QObject* owner);
