#pragma once
// What the data module asks of the main window's selection grid when the discount sheets
// change: a band per active sheet with one column per sheet field, and the count of selected
// articles. The main window implements it and hands it to the data module; without one the
// data module works alone (headless runs, tests).
#include <QString>
#include <QStringList>

namespace kv { class MemTable; }

class ISelezioneView {
public:
    virtual ~ISelezioneView() = default;

    // The band captioned `caption`, created when missing; `esisteva_gia` says whether it was
    // already there.
    virtual void Crea_Band(const QString& caption, bool& esisteva_gia) = 0;
    // Shows the band when it is hidden.
    virtual void MostraBand(const QString& caption) = 0;
    // Adds to the band one column for each field of `tabella` from `primo_campo` to
    // `ultimo_campo` (field indexes); `colore` is 0xRRGGBB.
    virtual void CreaColonneScheda(const QString& nome_scheda, const QString& band, int primo_campo, int ultimo_campo,
                                   const kv::MemTable& tabella, unsigned colore) = 0;
    // Frees the sheet's band and the columns of exactly the given fields.
    virtual void LiberaBand(const QString& nome_scheda, const QStringList& campi) = 0;
    // Refreshes the count of selected articles.
    virtual void SettaNumeroSelezionati() = 0;
};

// The colour of the sheet columns: navy.
inline constexpr unsigned kColoreColonneScheda = 0x000080;
