/*
 * Reads the string entries of one language from a file's version block into TEPInfoExe's ten
 * values, each filled from the name at the same index of kNomi.
 */
#include "about/info.h"

#include "platform/sys/VersionInfo.h"

namespace {
// The entry names, in the order of the properties.
const char* const kNomi[10] = {"CompanyName",      "FileDescription",  "FileVersion", "InternalName",
                               "LegalCopyright",   "LegalTradeMarks",  "OriginalFilename",
                               "ProductName",      "ProductVersion",   "Comments"};
} // namespace

TEPInfoExe::TEPInfoExe(QObject* AOwner) : QObject(AOwner) {}

bool TEPInfoExe::Execute() {
    kv::VersionInfo info;
    if (exeName_.isEmpty() || !kv::readVersionInfo(exeName_, info)) return false;
    // The language's Windows-1252 entries.
    const QString lingua = langId_.toUpper() + QStringLiteral("04E4");
    // Index 4 is LegalCopyright, read back by the getter of the same slot.
    for (int i = 0; i < 10; ++i) valori_[i] = info.stringValue(lingua, QString::fromLatin1(kNomi[i]));
    return true;
}
