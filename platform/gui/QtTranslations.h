#pragma once
// Qt's own Italian texts for its dialogs (file chooser, message-box and dialog buttons): the
// "qtbase_it" catalogue of the Qt installation, loaded once into the application.
namespace kv {

// Loads and installs the catalogue (once per process); false when it cannot be found.
bool installQtTranslations();

// Before the application is made: the dates Qt's own dialogs show from the system's locale (the
// file chooser's "Data di modifica") in the Italian form whatever the process locale, by naming
// the Italian locale for dates (LC_TIME) where the environment names no locale for all (LC_ALL).
// Dates only: the numbers of the C library stay as they are.
void dateDiSistemaInItaliano();

} // namespace kv
