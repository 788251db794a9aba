// AboutBrenti: the about window's creators. Only the five names of AboutBrenti.h leave the
// library (hidden visibility and a version script).
#include "about/AboutBrenti.h"

#include "about/waboutbrenti.h"
#include "platform/gui/MessageDialog.h"

#define ESPORTA extern "C" __attribute__((visibility("default")))

namespace {
// The library carries its own copy of the message routine: it shows the real dialog.
TFAbsAbout* creaFinestra() {
    kv::installWidgetDialogs();
    return new TFAbout(nullptr);
}
} // namespace

ESPORTA TFAbsAbout* CreateAboutForm(int32_t, const QString&, const QString&) {
    return creaFinestra();
}

ESPORTA TFAbsAbout* CreateAboutFormXml(int32_t, const QString&, const QString&, bool, bool) {
    return creaFinestra();
}

ESPORTA TFAbsAbout* CreateAboutFormAppData(int32_t, const QString&, const QString&, bool) {
    return creaFinestra();
}

ESPORTA void dxInitializeGDIPlus() {}

ESPORTA void dxFinalizeGDIPlus() {}
