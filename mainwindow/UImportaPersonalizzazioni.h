#pragma once
// Import of the customisations of another archive (an older database file): the discount
// sheets, the import layouts of external lists and the catalogue of activated lists. The other
// file is reached through a second connection, Connessione_OLD, opened with the connection
// settings of this installation; it stays attached until the next import or the end of the run.
//
// The rows that an import replaces are deleted and the other file's rows copied in within one
// transaction of the current database: an import that fails half-way leaves the current data
// as it was. Catalogue and layout rows of a group whose partition names would be the system's
// or another group's tables are not brought over; nor are rows of a group spelled otherwise
// than a group the database already holds or one brought over before it, when the database
// takes the two for one (kelvara::ChiaveGruppo: letter case, trailing blanks).
#include "platform/data/SqlDatabase.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QMenu;
class QWidget;
namespace kv { class SqlQuery; }

class TImportaPersonalizzazioni : public QObject {
    Q_OBJECT
public:
    // What an import item brings over (the tag of its menu item).
    enum Tag { SchedeSconto = 0, ConfigurazioniEsterni = 1, ListiniAttivati = 2 };

    explicit TImportaPersonalizzazioni(QWidget* owner);
    ~TImportaPersonalizzazioni() override;

    // The sub-menu "Importazione dati da altro archivio" added to a menu, with its items
    // connected to the handlers below.
    QMenu* CreaMenu(QMenu* parent);

    // One import: confirmation, choice of the other file, second connection, replacement.
    void importazionedelleschedesconto1Click(int tag);
    // The discount sheets, then the activated lists, each with its own questions.
    void importatuttelepersonalizzazioni1Click();

    // The second connection to the chosen file from the settings file of the data module:
    // false (silently) when the file is missing or the connection does not open.
    bool ApriConnessioneOld(const QString& archivio);
    // Appends every row of the source into the table through the current connection: only
    // columns the table has are copied; in sheet mode the first column (ID) is left out and ID
    // given 0, so that the table's generator numbers the row. With campoGruppo (a column of
    // list groups) the rows of a group that kelvara::MotivoGruppoNonAmmesso refuses are left
    // out and the group noted in GruppiRifiutati. With campoNome (a column of group names) the
    // rows whose group is another spelling of a group in GruppiNoti are left out the same way,
    // and every group copied joins GruppiNoti. False with the error text.
    bool CopiaRighe(kv::SqlQuery& sorgente, const QString& tabella, bool modoScheda, QString* errore,
                    const QString& campoGruppo = QString(), const QString& campoNome = QString());

    std::unique_ptr<kv::SqlDatabase> Connessione_OLD;
    // Client library the second connection would use on the desktop platform ("fbclient.dll"
    // with a Protocol parameter, "fbembed.dll" otherwise); kept for the record.
    QString DrvLinkVendorLib;
    // The groups of the other file left out by the last import (their names would reach the
    // system's or another group's tables); the import tells them once it is done.
    QStringList GruppiRifiutati;
    // The exact spellings of the groups the current database holds, and those brought over.
    QStringList GruppiNoti;

private:
    bool Importa(int tag, QString* errore);
    bool gruppoAmmesso(const QString& gruppo);
    bool gruppoSenzaOmonimi(const QString& gruppo);
    QWidget* owner_;
};
