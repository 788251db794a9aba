/*
 * Applies the common look to a window, using the data module's five styles when the module exists
 * and default styles otherwise.
 */
#include "mainwindow/UMainListiniGrafica.h"

#include "database/UDMQuillon.h"
#include "platform/gui/Theme.h"

void ApplicaGrafica(QObject* finestra) {
    if (!finestra) return;
    if (DMQuillon)
        kv::SettaGrafica(finestra, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
    else
        kv::SettaGrafica(finestra, kv::Stili{});
}
