#pragma once
// Reads a delimited text file with Python's csv module, as an outside reader of the system's
// files would: Windows-1252 text, the given delimiter, double quotes around fields and doubled
// inside them. Tests skip when python3 is not on the machine.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvtest {

// The rows of the file, each a list of fields; nullopt when python3 cannot be run (the error
// text, when given, says why). A file the module cannot read answers an empty list and the
// module's message in `errore`.
std::optional<QList<QStringList>> LeggiCsvConPython(const QString& percorso, QChar delimitatore = QLatin1Char(';'),
                                                    QString* errore = nullptr);

} // namespace kvtest
