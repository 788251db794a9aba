#pragma once
// The host's side of the main window: reading the elements of a command's argument, and the
// routines behind the commands that are not window methods of their own.
//
// An argument is a QVariant holding a QVariantList (or a QStringList) indexed from 0. Reading
// an element that is missing, or converting one that does not convert, throws ErroreOrvikLis.
#include "hostlib/OrvikLis.h"

#include <QString>
#include <QVariant>

class QWidget;
class TWMainListini;

namespace kv {
class SqlDatabase;
}

namespace kelvara::host {

// Element i as it is.
QVariant Elemento(const QVariant& a, int i);
// Element i as an integer: numbers (rounded), booleans, texts of a number.
int ElementoIntero(const QVariant& a, int i);
// Element i as a text: texts, numbers, booleans, dates.
QString ElementoTesto(const QVariant& a, int i);
// Element i as a Boolean: booleans, numbers (non-zero true), "true"/"false" and texts of a
// number.
bool ElementoBooleano(const QVariant& a, int i);
// A variant compared with an integer, as the host's variants compare: a number or a text of a
// number by value ("1" equals 1), a Boolean as -1 or 0, an empty variant equals nothing.
// Throws ErroreOrvikLis for a value that does not compare (a text that is not a number).
bool UgualeIntero(const QVariant& v, int n);

// The library's window for its edition: the wholesaler editions ("BRENTI", "KORMEL", "DRAVO")
// get a 250-pixel navigator and no menu panel; any other edition keeps both and loses the
// "Live update" item.
void AdattaAllEdizione(TWMainListini& w, const QString& progetto);
// Makes the host's window (an X11 window id; 0 or less for none) the owner of a top-level
// window of the library. Only on X11; elsewhere, and for a window id that names nothing,
// nothing changes.
void AffidaAllOspite(QWidget& w, qint64 handle);

// Whether the caller runs on the library's user-interface thread (the thread of the host's
// application object, which owns the library's windows and its connection). Any other thread
// is told on standard error, naming the call, and the call must be refused.
bool SulFiloInterfaccia(const char* chiamata);
// The same for the window's own operations: throws ErroreOrvikLis off that thread.
void RichiediFiloInterfaccia(const char* chiamata);

// The data module's connection; throws ErroreOrvikLis without one.
kv::SqlDatabase& Connessione();

// The row of the selection with this group and SIGLACODICE removed: "OK" (also when it is not
// there), "ERR: " on any error.
QString DeSelezionaArticolo(const QString& l, const QString& c);
// The selection as article XML with its active discount sheets.
QString GetSelezionati();

} // namespace kelvara::host
