#pragma once
// The common look applied to a window or frame of this subsystem with the data module's styles.
class QObject;
void ApplicaGrafica(QObject* finestra);
