#pragma once
// Reader of the version-information block our build embeds in every executable and shared
// library (ELF section ".kelvara_version", see VersionBlock.cpp).
#include <QMap>
#include <QString>

namespace kv {

struct VersionInfo {
    quint16 major = 0, minor = 0, release = 0, build = 0;
    // Every entry of the block by key ("Fixed.FileVersion", "StringFileInfo\041004E4\LegalCopyright", ...).
    QMap<QString, QString> entries;

    // "major.minor.release.build" in decimal.
    QString fileVersion() const;
    // A text entry for one language + code page ("041004E4"); empty when absent.
    QString stringValue(const QString& langCodePage, const QString& name) const;
};

// Compares two dotted versions number by number ("10.0.0.0" is newer than "4.0.0.0"; a missing
// number counts as 0, so "1.2" equals "1.2.0.0"): negative, 0 or positive as a is older, equal
// or newer. Blanks around the numbers are ignored; a part that is not a number is compared as
// text after every number.
int compareVersions(const QString& a, const QString& b);

// Reads the block of an ELF file. False (with a reason in *error) when the file cannot be read,
// is not ELF, or carries no valid block.
bool readVersionInfo(const QString& path, VersionInfo& info, QString* error = nullptr);

// The section name, and the running module's own block as raw bytes.
inline constexpr const char* kVersionSectionName = ".kelvara_version";
const char* ownVersionBlock();

} // namespace kv
