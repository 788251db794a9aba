#pragma once
// The database engine's own messages are English ("violation of PRIMARY or UNIQUE KEY
// constraint ..."). A text that carries one reaches the user with an Italian sentence first,
// saying what happened, and the engine's text after it for whoever must look into it.
#include <QString>

namespace kv {

// The Italian sentence for the first engine message found in `text` (case ignored); empty when
// the text carries none.
QString fraseMotore(const QString& text);

// `text` with that sentence before it (a blank line between); unchanged when it carries no
// engine message or already begins with the sentence.
QString conFraseMotore(const QString& text);

} // namespace kv
