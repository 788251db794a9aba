#pragma once
// The database engine's own messages are English ("violation of PRIMARY or UNIQUE KEY
// constraint ..."). Such a text, given as it is, reaches the user with an Italian sentence
// first, saying what happened, and the engine's text after it for whoever must look into it.
#include <QString>

namespace kv {

// The Italian sentence for the first engine message found in `text` (case ignored); empty when
// the text carries none.
QString fraseMotore(const QString& text);

// `text` with that sentence before it (a blank line between) when it is a raw engine message
// (it begins with the engine's words); unchanged otherwise: a text that begins with words of its
// own already says what happened.
QString conFraseMotore(const QString& text);

} // namespace kv
