// Family files of one manufacturer code.
#include "database/UEsportaFamiglie.h"

#include "database/UFileEsportazione.h"
#include "database/UGauge.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/FixedWidth.h"

#include <QFile>
#include <stdexcept>

namespace kelvara {

// Values are padded, never cut; the sigla is not trimmed. Sigla "ABC", code "F1", description
// "Cavi" give 5 + 28 + 70 = 103 characters.
QString RigaFamiglia(const QString& sigla, const QString& codice, const QString& descrizione) {
    // Control characters are blanks: each family stays one line.
    return kv::blankControls(sigla).leftJustified(5, QLatin1Char(' ')) +
           kv::blankControls(codice.trimmed()).leftJustified(28, QLatin1Char(' ')) +
           kv::blankControls(descrizione.trimmed()).leftJustified(70, QLatin1Char(' '));
}

bool EstraiFSTFSC(kv::SqlDatabase& db, const QString& nf, const QString& listino, const QString& sigla,
                  const QString& suff, QObject* owner) {
    // An older file is deleted first, unless it is a file no export may replace.
    const QString rifiuto = kv::destinationRefusal(nf);
    // A refused destination is not removed, so the exists check below returns true without
    // writing; a file whose removal failed is left the same way.
    if (rifiuto.isEmpty() && QFile::exists(nf)) kv::removeFileGuarded(nf);
    if (QFile::exists(nf) || listino.isEmpty() || sigla.isEmpty()) return true;

    // An empty table name is an error, unlike an empty group or sigla, which return quietly.
    const QString tabella = GetNomeTabella(listino, sigla);
    if (tabella.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Nessuna tabella del listino %1 per la sigla %2.").arg(listino, sigla).toStdString());
    // Any suffix other than "FSC" selects the statistical family columns.
    const bool sconto = suff == QLatin1String("FSC");
    const QString sql = sconto ? QStringLiteral("Select distinct SIGLA, COD_FAMSCO, FAMSCO from ") + tabella +
                                     QStringLiteral(" where SIGLA=:A order by COD_FAMSCO, FAMSCO")
                               : QStringLiteral("Select distinct SIGLA, COD_FAMSTAT, FAMSTAT from ") + tabella +
                                     QStringLiteral(" where SIGLA=:A order by COD_FAMSTAT, FAMSTAT");
    kv::SqlQuery q(db, sql);
    q.bindValue(QStringLiteral("A"), sigla);
    if (!q.open())
        throw std::runtime_error(
            QStringLiteral("Lettura delle famiglie di %1 non riuscita: %2").arg(sigla, q.lastError()).toStdString());
    const int righe = q.recordCount();
    // With zero rows no file is created at all, because FileEsportazione is only constructed after
    // this point.
    if (righe <= 0) return true;

    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, owner, righe, QStringLiteral("Esportazione ") + sigla + QStringLiteral(" - ") + suff, false);
    // The progress window goes also when the file fails.
    struct Chiusura {
        kv::ProgressWindow*& g;
        ~Chiusura() { ChiudiGauge(g); }
    } chiusura{gauge};
    FileEsportazione f(nf);
    // Column 0 (SIGLA) is not read: each line takes the sigla argument.
    for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next())
        f.scrivi(RigaFamiglia(sigla, q.value(1).toString(), q.value(2).toString()));
    kv::throwIfError(q, QStringLiteral("Lettura delle famiglie di %1 non riuscita").arg(sigla));
    // Reached only when every row was read without error.
    f.chiudi();
    return true;
}

} // namespace kelvara
