/*
 * Replaces control characters and the line and paragraph separators with blanks one for one,
 * returning the input itself when it holds none.
 */
#include "platform/text/FixedWidth.h"

namespace kv {

QString blankControls(const QString& text) {
    auto controllo = [](QChar c) {
        const QChar::Category k = c.category();
        return k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
    };
    qsizetype i = 0;
    while (i < text.size() && !controllo(text.at(i))) ++i;
    // With no character to replace, the text is returned as given and nothing is rebuilt.
    if (i == text.size()) return text;
    QString out = text;
    for (; i < out.size(); ++i)
        if (controllo(out.at(i))) out[i] = QLatin1Char(' ');
    return out;
}

} // namespace kv
