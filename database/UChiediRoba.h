#pragma once
// Asks the user for one value: 1 a date, 2 a text, 3 one of the items of _in (a list).
// True when the user confirmed and a value was delivered in _out; _out is untouched otherwise.
// A kind outside 1..3 shows the dialog without an editor: true when confirmed, _out untouched.
#include <QString>
#include <QVariant>

bool ChiediRoba(const QString& capt1, const QString& capt2, int tipo, const QVariant& _in, QVariant& _out);
