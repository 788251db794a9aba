#pragma once
// Article XML: the text in which articles leave the system (the selection file, dragged rows,
// the host's extraction commands). UTF-8; one element per line, each level indented by two
// blanks, lines ended by CR LF.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ARTICOLI>
//     <RIGHE>
//       <RIGA>
//         <SIGLACODICE>...</SIGLACODICE>  ... one element per article field
//         <SCHEDE>                          only when discount sheets are active
//           <SCHEDA>
//             <DENOMINAZ_SCHEDA>name</DENOMINAZ_SCHEDA>
//             <LISTINO>...</LISTINO> ...     the sheet's fields without its prefix
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/data/DataSet.h"

// Answer of the selection writer when the document cannot be written.
inline const QString kErroreEsportazioneXML = QStringLiteral("Errore in esportazione.");

// The text form of a field value in article XML: empty for null, integers in decimal, numbers
// in general format with a decimal comma and no thousands, dates as dd/MM/yyyy, texts as stored.
QString TestoValoreXML(const kv::FieldDef& campo, const QVariant& valore);

// Writes every row of `tsel`: its first `campiArticolo` fields as article elements and, for each
// sheet of `schedeAttive` (in that order), the next `campiPerScheda` fields as one SCHEDA.
// Empty text when `tsel` has no rows; kErroreEsportazioneXML when it lacks the fields.
// Characters that XML 1.0 cannot carry are dropped.
QString ScriviArticoliXML(kv::DataSet& tsel, int campiArticolo, const QStringList& schedeAttive,
                          int campiPerScheda);

// Any dataset in the same format, without sheets. `tipo` 1: the current row; 2: all rows;
// 3: the rows whose SELEZIONATO is "S" (all rows when there is no such field). Empty text on any
// failure, when `cosa_draggo` is not "ARTICOLI", or when the dataset is closed or empty.
QString FromTabellaToXML(kv::DataSet& T, const QString& cosa_draggo, int tipo);
