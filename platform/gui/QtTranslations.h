#pragma once
// Qt's own Italian texts for its dialogs (file chooser, message-box and dialog buttons): the
// "qtbase_it" catalogue of the Qt installation, loaded once into the application.
namespace kv {

// Loads and installs the catalogue (once per process); false when it cannot be found.
bool installQtTranslations();

// Before the application is made: the dates Qt's own dialogs show from the system's locale (the
// file chooser's "Data di modifica") in the Italian form whatever the process locale, by naming
// the Italian locale for dates (LC_TIME) where the environment names no locale for all (LC_ALL).
// Dates only: the rest of the user's locale stays as the environment names it, also on a
// machine that has no Italian locale (the C library, which would then refuse the environment's
// locale as a whole and leave the process in "C", is given each category on its own, so that
// only the dates lack what the machine does not have).
void dateDiSistemaInItaliano();

// After the application is made (Qt has read the locale for dates by then): the environment's
// LC_TIME back as the user had it, so that the programs this one starts get the user's locale.
void ambienteDateDellUtente();

} // namespace kv
