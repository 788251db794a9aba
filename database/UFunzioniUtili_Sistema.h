#pragma once
// System, file and message helpers of UFunzioniUtili: zip extraction, version of a binary,
// folder deletion, digits and replacements, file lists, notifying another program, counting
// processes, special folders, the Internet state and the file choosers. No widget headers:
// dialogs go through the hooks of platform/sys.
#include <QString>
#include <QStringList>
#include <functional>

// Message by which the system tells another program that lists or discount sheets changed
// (WM_USER + 4242), sent to the program listening under the class "TFMainDiZ" with wParam 0.
constexpr int WM_AVVISO_LISTINI_OFFSET = 4242;
constexpr int WM_AVVISO_LISTINI = 0x0400 + WM_AVVISO_LISTINI_OFFSET;
inline const char* const kClasseAvvisoListini = "TFMainDiZ";

// Shell folder identifiers understood by CartellaSpeciale.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PROGRAMS = 0x0002,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_FAVORITES = 0x0006,
    CSIDL_STARTUP = 0x0007,
    CSIDL_RECENT = 0x0008,
    CSIDL_MYMUSIC = 0x000D,
    CSIDL_MYVIDEO = 0x000E,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_FONTS = 0x0014,
    CSIDL_TEMPLATES = 0x0015,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_INTERNET_CACHE = 0x0020,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_WINDOWS = 0x0024,
    CSIDL_SYSTEM = 0x0025,
    CSIDL_PROGRAM_FILES = 0x0026,
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_PROFILE = 0x0028,
};

// Extracts every member into the folder (members overwrite existing files); an archive with a
// member that could escape the folder is refused whole. False on any error.
bool ScompattaZip(const QString& zipFile, const QString& folder, QString* error = nullptr);

// "major.minor.release.build" of the version block embedded in an executable or library;
// empty (and *ok false) for a file without one.
QString VersioneFile(const QString& path, bool* ok = nullptr);

// Deletes the folder and everything in it (symbolic links are removed, never followed; a file
// system mounted inside is never entered and stays, with the folders that hold it), through the
// guard of the program's places (kv::removeFolderGuarded): refused, answering false with the
// reason in errore, are a path that is not complete or not an existing folder, a link, the top
// level and system folders, the home folder and every folder above it, the special folders and
// temporary roots, the program folder, the database's folder, the executable's folder and every
// folder above them, and a folder that holds a file of the program under any name.
bool CancellaCartella(const QString& path, QString* errore = nullptr);

// What a destination folder holds besides the files an export writes there (file-name
// wildcards `propri`), told for the question before the folder is emptied: how many files and
// folders will also be deleted, and the first few of them, and the folders inside where another
// file system is mounted (never touched). Empty when there is nothing else.
QString ContenutoEstraneo(const QString& cartella, const QStringList& propri);

// The destination-folder rule of the list exports: refused (false) when the folder, compared
// upper-cased, is one of the user's or the system's special folders (application data, desktop,
// favourites, fonts, music, pictures, videos, documents, profile, program files, start-menu
// programs, recent files, start-up, the system folder), "C:\PROGRAMMI" or "C:\PROGRAM FILES", or
// is shorter than 4 characters; and any folder that CancellaCartella would refuse (the folder is
// emptied before the export). A trailing separator does not change the answer.
bool CartellaEsportazioneAmmessa(const QString& folder);

// True when every character is a digit 0-9 (also for an empty text).
bool SoloCifre(const QString& text);
// Replaces every occurrence of oldText by newText; nothing at all when they are equal.
void SostituisciTesto(QString& text, const QString& oldText, const QString& newText);

// Clears the list and adds the name of every file (hidden ones included, folders excluded)
// matching the mask, e.g. "/some/folder/*.TXT" (the name part matched ignoring case).
void ElencoFile(const QString& mask, QStringList& list);

// Sends WM_USER + offset with wParam 0 and lParam to the program listening under the class
// name, waiting until it has been handled: 1 when nobody listens, 0 when sent.
int InviaMessaggioFinestra(const QString& className, int offset, qint64 lParam);

// Number of running processes whose executable name, or full path, equals the text (any case).
int ContaProcessi(const QString& exeName);

// Path of a special folder, empty for an identifier without one here; never created.
QString CartellaSpeciale(int csidl);

// True when a network interface other than the loopback is up with an address.
bool ConnessioneInternet();
// Replaces the probe (tests); an empty function restores the real one. Returns the previous.
std::function<bool()> SetConnessioneInternetProbe(std::function<bool()> probe);

// Save-file chooser: the proposed name (empty: "NUOVO"; with pulisciNome only the characters
// of "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_~" are kept) plus the extension, in the folder
// (empty: the desktop). The chosen path gets the extension when it has none; with
// cancellaEsistente an existing file there is deleted. True when a path was chosen.
bool ChiediFileDestinazione(const QString& nomeDefault, const QString& cartella, const QString& estensione,
                            const QString& descrizioneFiltro, bool pulisciNome, bool cancellaEsistente,
                            const QString& titolo, QString& fileScelto);

// Open-file chooser in the folder (the desktop when it does not exist) proposing the default
// name's file name; with mustExist a chosen file that does not exist gives an empty path.
bool ChiediFileOrigine(const QString& cartella, const QString& nomeDefault, const QString& titolo, bool mustExist,
                       const QString& descrizioneFiltro, const QString& mascheraFiltro, QString& fileScelto);
