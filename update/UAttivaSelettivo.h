#pragma once
// The manufacturer activation window: the Metel manufacturers not activated yet, ticked by the
// user, become the user's lists (a catalogue row of the group "LISTINI_METEL" each, and the
// activation flag). Their articles arrive later through the Metel update.
#include "platform/gui/FormDialog.h"
#include <memory>

class QLineEdit;
class QPushButton;

namespace kv {
class GridGroupModel;
class GridModel;
class GridView;
class MemTable;
} // namespace kv

class TWAttivaSelettivo : public kv::FormDialog {
    Q_OBJECT
public:
    explicit TWAttivaSelettivo(QWidget* owner = nullptr);
    ~TWAttivaSelettivo() override;

    // Loads the manufacturers not activated yet.
    void Prepara();
    // Activates the manufacturer of T's current row in one transaction: its catalogue row is
    // added, or updated when it exists, and the code is marked activated. False on failure
    // (then nothing of it is written).
    bool Gestisci();
    void B1Click();
    void Filtro3PropertiesButtonClick();

    // Codes activated by the last B1Click.
    int Attivati() const { return attivati_; }

    std::unique_ptr<kv::MemTable> T;
    kv::GridView* EleLisDBTableView1 = nullptr;
    QLineEdit* Filtro3 = nullptr;
    QPushButton* Filtro3Bottone = nullptr;
    QPushButton* B1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void TBeforePost(kv::MemTable& t);
    kv::GridModel* model_ = nullptr;
    kv::GridGroupModel* gruppi_ = nullptr;
    int modo_ = 0; // 1 while loading
    int attivati_ = 0;
};

extern TWAttivaSelettivo* WAttivaSelettivo;
