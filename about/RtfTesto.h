#pragma once
// The credits text: a rich-text file read into a text document. Only what a credits page uses is
// kept: paragraphs and line breaks, tabs, bold, italic and underline, the Windows-1252 and
// Unicode characters; font and colour tables, pictures, document information and the other
// destinations are skipped. A file that is not rich text is shown as Windows-1252 plain text.
#include <QByteArray>

class QTextDocument;

namespace about {

// Replaces the document's contents with the text of data. Unbalanced groups are tolerated: the
// text read up to the end is kept.
void CaricaRtf(QTextDocument& doc, const QByteArray& data);

} // namespace about
