#pragma once
// The search frame of one price-list group, on the group's page of the main window: the code
// box, the code-search button and the result grid. This first form holds the parts the main
// window drives (set-up, code box, search button, the "Codice 2" column, closing the query);
// the searching itself arrives with the frame's search logic.
#include <QString>
#include <QWidget>

class QComboBox;
class QTableView;
class QToolButton;
class QWidget;

class TFrameRicercaSuListino : public QWidget {
    Q_OBJECT
public:
    explicit TFrameRicercaSuListino(QWidget* parent = nullptr);
    ~TFrameRicercaSuListino() override;

    // Sets the frame up for a group with the bar height of the main window.
    void InitFrame(const QString& NL, int altezzabarra);

    // Closes the list query and rolls its transaction back when one is active.
    void ChiudiQueryLis();

    // The "Codice 2" column of the result grid.
    struct Colonna {
        bool Visible = false;
        int Width = 90;
    };
    Colonna GViewCODICE2;

    QString NomeListino;
    bool ModificaEdit = false;
    int AltezzaTopBarra = 16;
    // The code the last search ran for (the search logic fills the grid).
    QString UltimaRicerca;
    int NumeroRicerche = 0;

    QWidget* TopBarra = nullptr;
    QComboBox* EdCodice = nullptr;
    QToolButton* BCerca0 = nullptr;
    QTableView* GrigliaListino = nullptr;

private:
    void BCerca0Click();
};
