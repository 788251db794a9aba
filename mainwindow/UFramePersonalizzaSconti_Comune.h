#pragma once
// What the parts of the discount-sheet rule editor (UFramePersonalizzaSconti*.cpp) share: the
// name of the read-only default sheet, the key columns of a rule, and the working out of a
// rule's folded values.
#include "platform/data/MemTable.h"

#include <QString>

namespace kelvara::personalizza {

inline const QString kDefault = QStringLiteral("DEFAULT");
inline const char* const kChiavi[] = {"LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO"};

// Works out one folded value of the current row from its single values: tag 0 the base
// discounts (SCACC), 1 the extra discounts (SCEACC), 2 the markups (RICACC); any other tag
// changes nothing.
void Accorpa(kv::MemTable& T, int tag);

} // namespace kelvara::personalizza
