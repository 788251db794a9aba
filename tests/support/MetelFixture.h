#pragma once
// Generated Metel files for tests and benchmarks: article lines of the fixed-width record (the
// 31 fields at their byte positions), Windows-1252 with CR LF, zipped as the maker's server
// publishes them (code + "ZIP.zip" holding code + "_MET.txt"), and the manufacturer list
// "aziendemetelzip.zip" holding "Aziende_Met.xls" written by our workbook writer.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace kvtest {

// One article line's fields by column name of the record (missing ones are blank). Values are
// written as given, left-aligned and cut to the field's width.
using CampiMET = QList<QPair<QString, QString>>;

// The 695-byte line of the fields (as text, before encoding).
QString RigaMET(const CampiMET& campi);
// A plain article of a manufacturer: SIGLACODICE = sigla + codice, a description, a price
// "1.234,56"-style text, a few families and dates.
CampiMET ArticoloMET(const QString& sigla, int n);

// Writes the header line and the lines (Windows-1252, CR LF). False on a write error.
bool ScriviFileMET(const QString& path, const QStringList& righe);
// Streams n generated article lines of ArticoloMET (for large files) after the header.
bool ScriviFileMETGenerato(const QString& path, const QString& sigla, qint64 n);
// Writes the text file sigla + "_MET.txt" holding the lines and zips it into
// cartella + "/" + sigla + "ZIP.zip". Answers the archive's path (empty on error).
QString ScriviZipMET(const QString& cartella, const QString& sigla, const QStringList& righe);
// The same with n generated articles.
QString ScriviZipMETGenerato(const QString& cartella, const QString& sigla, qint64 n);

// An archive holding the given members as named (any name, "../x" included), for hostile cases.
bool ScriviZipMembri(const QString& archivio, const QList<QPair<QString, QByteArray>>& membri);

// "Aziende_Met.xls": the header row and one row per manufacturer (numbers, texts, QDate cells).
bool ScriviAziendeXls(const QString& path, const QStringList& intestazioni, const QList<QVariantList>& righe);
// cartella + "/aziendemetelzip.zip" holding "Aziende_Met.xls". Answers the archive's path.
QString ScriviZipAziende(const QString& cartella, const QStringList& intestazioni, const QList<QVariantList>& righe);
// The thirteen headers of the maker's workbook in their usual order.
QStringList IntestazioniAziende();
// A row for IntestazioniAziende(): the code, the name, the date of the newest list.
QVariantList RigaAzienda(const QString& sigla, const QString& ragsoc, const QDate& ultagg);

} // namespace kvtest
