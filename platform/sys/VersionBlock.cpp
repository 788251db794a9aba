// The version-information block of this build. Every executable and shared library that links
// the platform layer carries it in its own ELF section ".kelvara_version" (the link pulls this
// object in by the symbol kelvara_version_block), and VersionInfo reads it back from a file.
//
// Layout: entries "key=value", each ended by a NUL, after the magic entry and before an empty
// entry. "FileVersion" in the fixed part is major.minor.release.build; the text entries live
// under "StringFileInfo\<language><code page>\<name>" (Italian, Windows-1252: 041004E4).

#ifndef KELVARA_VERSION
#define KELVARA_VERSION "0.0.0.0"
#endif
#ifndef KELVARA_COMPANY
#define KELVARA_COMPANY "Orvik"
#endif
#ifndef KELVARA_PRODUCT
#define KELVARA_PRODUCT "Kelvara"
#endif
#ifndef KELVARA_LEGAL
#define KELVARA_LEGAL "Copyright (C) Orvik. Tutti i diritti riservati."
#endif

#define KV_SFI "StringFileInfo\\041004E4\\"

extern "C" {
extern const char kelvara_version_block[];
__attribute__((section(".kelvara_version"), used)) const char kelvara_version_block[] =
    "KELVARA-VERSION-1" "\0"
    "Fixed.FileVersion=" KELVARA_VERSION "\0"
    "Fixed.ProductVersion=" KELVARA_VERSION "\0"
    KV_SFI "CompanyName=" KELVARA_COMPANY "\0"
    KV_SFI "FileDescription=" KELVARA_PRODUCT " - gestione listini" "\0"
    KV_SFI "FileVersion=" KELVARA_VERSION "\0"
    KV_SFI "InternalName=" KELVARA_PRODUCT "\0"
    KV_SFI "LegalCopyright=" KELVARA_LEGAL "\0"
    KV_SFI "LegalTradeMarks=" KELVARA_COMPANY "\0"
    KV_SFI "OriginalFilename=" KELVARA_PRODUCT "\0"
    KV_SFI "ProductName=" KELVARA_PRODUCT "\0"
    KV_SFI "ProductVersion=" KELVARA_VERSION "\0"
    KV_SFI "Comments=" "\0"
    "\0";
}

namespace kv {
// The running module's own block (also keeps the object referenced).
const char* ownVersionBlock() { return kelvara_version_block; }
}
