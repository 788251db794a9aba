#pragma once
// Save and open file choosers behind a hook, so the data layer can ask for a file without
// widget headers and tests can answer without a window. The widget layer installs the real
// dialogs; with nothing installed the chooser answers "cancelled" (an empty path).
#include <QString>
#include <functional>

namespace kv {

struct FileChooserRequest {
    bool save = true;         // save dialog (true) or open dialog (false)
    bool directory = false;   // choose an existing folder instead of a file (save is ignored)
    QString title;
    QString folder;           // initial folder
    QString fileName;         // proposed name
    QString filterDescription;
    QString filterMask;       // e.g. "*.xls"; empty: all files
};

using FileChooser = std::function<QString(const FileChooserRequest&)>;

// Answers the chosen path, or an empty text when the user cancelled.
QString chooseFile(const FileChooserRequest& request);
// Folder chooser starting in initialFolder: the chosen folder, or empty when cancelled.
QString chooseFolder(const QString& title, const QString& initialFolder);
void setFileChooserImpl(FileChooser impl);

// The folder a chooser opens in for `voluta`: that folder when it exists, else its nearest
// existing parent; the home folder for an empty or relative path (never the working folder).
QString cartellaEsistentePiuVicina(const QString& voluta);
// The folder a chooser for a destination opens in for `voluta`: that folder, made first when
// missing (so the chooser never proposes a folder that is not there); where it cannot be made,
// its nearest existing parent, as cartellaEsistentePiuVicina.
QString cartellaPronta(const QString& voluta);
// Test hook; takes precedence over the dialog. Returns the previous hook.
FileChooser setFileChooserHook(FileChooser hook);

} // namespace kv
