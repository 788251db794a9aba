#pragma once
// DLL_OrvikLis: the price-list window as a shared library for a host estimating program.
// This header is all a host needs: the 23 exported functions, the window's command interface
// (TWAbsMainListini, whose two virtual operations GoFunction and CalcoloMassivo come in this
// order after those of the window class) and the one error type the library raises.
//
// Conventions:
//  - the host creates the QApplication before the first call; the library never does. Every
//    call runs on the host's user-interface thread (the application object's): a call from
//    any other thread is refused at once with the call's failure answer (0, -1, "errore", the
//    empty text, or ErroreOrvikLis for the creators, GoFunction and CalcoloMassivo), a line on
//    standard error says so, and the library stays as it was;
//  - messages, questions and file choosers inside the library are the program's dialogs,
//    modal on the host's thread; a lost database connection is told once in a dialog and the
//    next call attaches again;
//  - argument lists are one QVariant, passed by value, holding a QVariantList indexed from 0
//    (GetSigleListino takes a QVariant holding the group name itself);
//  - a text result is assigned to the caller's QString, a variant result to the caller's
//    QVariant (texts inside as QString); integer results are int32_t;
//  - window handles are the window's WId cast to 32 bits (X11 window ids fit);
//  - an error that reaches the host is thrown as ErroreOrvikLis (a std::runtime_error with
//    the message): a missing or unconvertible argument element, a failed database connection
//    in CreateWMainListini, an error a command passes on.
//
// CalcoloMassivo takes a kv::MemTable (platform/data/MemTable.h, built into the host from the same
// sources) with the text fields LISTINO and ARTICOLO (a SIGLACODICE) and a discount sheet; the
// table keeps its rows and their order and gains the article's SIGLACODICE, SIGLA, CODICE,
// DESCRIZIONE, UM, NPEZZI, COD_FAMSCO, COD_FAMSTAT and the export price fields (SCHEDA,
// PRZPUBBLICO, ..., PRZNETTOBASE, PRZNETTISSIMO, PREZZOVENDITA, RICARICO), null for an article
// that is not found.
//
// Two ways of use: CreateWMainListini, the exports and the object's GoFunction/CalcoloMassivo,
// then DestroyWMainListini; or CreateAndShowOrvikLis, the exports, then CloseOrvikLis. A new
// pair can be created after the old one is freed, in the same load of the library.
#include "mainwindow/UAbsMainListini.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <stdexcept>
#include <string>

// The error the library raises to the host.
class ErroreOrvikLis : public std::runtime_error {
public:
    explicit ErroreOrvikLis(const std::string& messaggio) : std::runtime_error(messaggio) {}
    explicit ErroreOrvikLis(const QString& messaggio) : std::runtime_error(messaggio.toStdString()) {}
    QString messaggio() const { return QString::fromStdString(what()); }
};

extern "C" {

// --- window life ---------------------------------------------------------------------------
// Creates the data module (CFGDB.txt and the database in the host executable's folder) and the
// hidden main window owned by the host window `handle` (0 for none). A pair made by an earlier
// call is freed first. Throws ErroreOrvikLis when the database cannot be reached.
TWAbsMainListini* CreateWMainListini(int32_t handle);
// Closes and frees the main window and the data module; nothing without a window.
void DestroyWMainListini();
// V: host handle, top, left, height, width, menu visible, group, code[, mode (default 2:
// hidden)]. Creates the pair when there is none; answers the window handle.
int32_t CreateAndShowOrvikLis(QVariant V);
// Closes and frees the pair (the close may be refused after "DISABLECLOSEBUTTON"); always -1.
int32_t CloseOrvikLis();

// --- placement -----------------------------------------------------------------------------
int32_t HideShow(QVariant V);         // V[0] 1 visible, else hidden; unreadable: visible
int32_t SetState(QVariant V);         // 1 minimised, 2 maximised, 3 normal
int32_t SetPosition(QVariant V);      // top, left, height, width; answers 0
int32_t SetMenuVisible(QVariant V);   // only on a visible window
int32_t SetElencoVisible(QVariant V); // 2 collapses the navigator, else expanded

// --- lists and codes -----------------------------------------------------------------------
void GetElencoLis(QString* risultato);                    // groups, each followed by ";"
void GetSigleListino(QString* risultato, QVariant gruppo); // codes of a group, each + ";"
int32_t Interroga(QVariant V);                             // group, code: opens and searches
int32_t GetSigleProduttori(QVariant V);                    // file name: 1 or -1
int32_t GetSigleProduttoriNoMetel(QVariant V);             // file name: 1 or -1

// --- extraction ----------------------------------------------------------------------------
int32_t Estrai(QVariant V);                          // group, code, layout, file: 1 "OK", -1 else
void Estrai_XML(QVariant* risultato, QVariant V);    // group, code, sheet: article XML
void Estrai_XML2(QVariant* risultato, QVariant V);   // group, code, text, where: article XML

// --- discount sheets -----------------------------------------------------------------------
void GetElencoSchedeSconto(QString* risultato);       // names each + ";", "errore" on error
int32_t GetElencoSchedeScontoCSV(QVariant V);         // file name: -1 "OK", 0 else
int32_t EsportaSiglaConScheda(QVariant V);            // group, code, layout, file, sheet: -1 "OK"
int32_t EsportaSiglaConScheda_Plarko(QVariant V);     // the same, customer columns

// --- kept for hosts that call them: they do nothing ----------------------------------------
void dxInitializeGDIPlus();
void dxFinalizeGDIPlus();

} // extern "C"
