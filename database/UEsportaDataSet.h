#pragma once
// A dataset (a query or an in-memory table) written to a text file: a header line of field
// names, then one line per record, fixed width ("TXT") or delimited with a quote character and a
// separator; all fields or only the 19 standard price-list fields. Windows-1252, CR LF.
#include "platform/data/DataSet.h"

#include <QString>
#include <QStringList>

namespace kv { class DataSet; }

// The 19 standard price-list fields, in the order of the article record.
const QStringList& CampiStandardListino();

// Writes `ds` to `percorso`. `tipo` "TXT" gives fixed width, anything else delimited with
// `separatore` and `apice` (texts enclosed in it, an `apice` inside a text written twice). With `soloCampiStandard` only the standard fields that the dataset
// has are written, in the dataset's field order. The file is written under a temporary name and
// renamed at the end, so a failed export leaves any previous file as it was; a destination no
// export may replace (kv::ExportFile) is refused. True when written.
bool EsportaDataSet(kv::DataSet& ds, const QString& percorso, const QString& tipo, const QString& separatore,
                    const QString& apice, bool soloCampiStandard);
