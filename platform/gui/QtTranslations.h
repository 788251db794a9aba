#pragma once
// Qt's own Italian texts for its dialogs (file chooser, message-box and dialog buttons): the
// "qtbase_it" catalogue of the Qt installation, loaded once into the application.
namespace kv {

// Loads and installs the catalogue (once per process); false when it cannot be found.
bool installQtTranslations();

} // namespace kv
