#pragma once
// Qt's print preview writes its zoom with a decimal point ("58.1%") whatever the locale, and
// reads back only what it wrote. Here its zoom box shows and takes Italian numbers ("58,1%").
class QPrintPreviewDialog;

namespace kv {

void zoomAnteprimaInItaliano(QPrintPreviewDialog& dlg);

} // namespace kv
