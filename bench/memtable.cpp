// Figures of the in-memory table: appending and reading 100,000 rows of 51 fields, and SQL over
// 10,000 rows (a count with a parameter, an update of every row).
#include "platform/data/MemTable.h"
#include "platform/data/TxQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace kv;

// Declares 51 fields that cycle by index modulo 3 through a 50-character string, Money and
// Integer, then adds SELEZIONATO at index 51, so every row has 52 fields.
static void defineFields(MemTable& t) {
    for (int i = 0; i < 51; ++i) {
        const QString n = QStringLiteral("F%1").arg(i);
        if (i % 3 == 0) t.addField(FieldDef::str(n, 50));
        else if (i % 3 == 1) t.addField(FieldDef::of(n, FieldType::Money));
        else t.addField(FieldDef::of(n, FieldType::Integer));
    }
    t.addField(FieldDef::str("SELEZIONATO", 1));
}

// Each row is opened with append, filled by field index and closed with post; the text is built
// once per row and shared by all 17 string fields.
static void fill(MemTable& t, int rows) {
    for (int r = 0; r < rows; ++r) {
        const QVariant text = QStringLiteral("testo %1").arg(r);
        t.append();
        for (int i = 0; i < 51; ++i) {
            if (i % 3 == 0) t.setValue(i, text);
            else if (i % 3 == 1) t.setValue(i, r * 0.5);
            else t.setValue(i, r);
        }
        // Index 51 is SELEZIONATO: odd rows get "S" and even rows "N", so half the rows are
        // selected.
        t.setValue(51, r % 2 ? "S" : "N");
        t.post();
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        MemTable t;
        defineFields(t);
        t.open();
        QElapsedTimer clock;
        clock.start();
        fill(t, 100000);
        const qint64 appendMs = clock.restart();
        double sum = 0;
        // F1 and F4 are both Money fields holding r * 0.5, so each row adds r and 100,000 rows sum
        // to 4,999,950,000.
        for (bool ok = t.first(); ok; ok = t.next()) sum += t.value(1).toDouble() + t.number("F4");
        const qint64 readMs = clock.elapsed();
        std::printf("append 100000 x 52 fields: %lld ms; read them: %lld ms (%g)\n", (long long)appendMs,
                    (long long)readMs, sum);
    }
    {
        MemTable t;
        defineFields(t);
        t.open();
        fill(t, 10000);
        MemTable res;
        QElapsedTimer clock;
        clock.start();
        // Only the odd rows hold "S" here, so the count over 10,000 rows should be 5,000.
        TxResult r = execTxQuery(t, "select count(*) as N from DATASET where SELEZIONATO = :P0", {"S"}, &res);
        const qint64 countMs = clock.restart();
        TxResult u = execTxQuery(t, "update DATASET set SELEZIONATO = 'S'");
        const qint64 updMs = clock.restart();
        // F2 is an Integer field holding the row number r, so rows 5001 to 9999 match, which is
        // 4,999 rows.
        t.setFilter("F2 > 5000");
        const qint64 filterMs = clock.elapsed();
        std::printf("10000 rows: count %lld ms (%s), update all %lld ms (%s), filter %lld ms (%d rows)\n",
                    (long long)countMs, r.ok ? "ok" : "error", (long long)updMs, u.ok ? "ok" : "error",
                    (long long)filterMs, t.recordCount());
    }
    return 0;
}
