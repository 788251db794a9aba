// The main window shown.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "platform/data/SqlQuery.h"

#include <QComboBox>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QToolButton>

void TWMainListini::showEvent(QShowEvent* e) {
    TWAbsMainListini::showEvent(e);
    // Only shows the program asks for run FormShow. Spontaneous ones from the window system, such
    // as restoring a minimized window, are skipped.
    if (!e->spontaneous()) FormShow();
}
