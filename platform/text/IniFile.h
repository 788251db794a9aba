#pragma once
// Small ini file: "[Section]" headers and key=value lines; section and key names compared without
// regard to case, file order kept, values raw (no quoting or escaping), written with CR LF.
// Reading tolerates LF-only files.
//
// Encodings:
//  - Win1252 (the default): read and written in Windows-1252; a character outside the code page
//    is written as "?".
//  - Win1252OrUtf8 (settings that may hold any path, such as CFGDB.txt): read as UTF-8 when the
//    file begins with a UTF-8 byte-order mark or is valid UTF-8 with non-ASCII bytes, otherwise
//    as Windows-1252 (what the Windows program writes); written in Windows-1252 when every
//    character fits, otherwise in UTF-8 with a byte-order mark.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kv {

enum class IniEncoding { Win1252, Win1252OrUtf8 };

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path, IniEncoding encoding = IniEncoding::Win1252); // loads the file when it exists

    // Loads (replacing what is held); false when the file cannot be read.
    bool load();
    // Writes the whole file; false on failure.
    bool save() const;
    // The bytes save() writes.
    QByteArray toBytes() const;
    const QString& path() const { return path_; }
    IniEncoding encoding() const { return encoding_; }

    bool sectionExists(const QString& section) const;
    QStringList sections() const;
    // Keys of a section in file order (empty when missing).
    QStringList keys(const QString& section) const;
    // key/value pairs of a section in file order.
    std::vector<std::pair<QString, QString>> values(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    QString read(const QString& section, const QString& key, const QString& def = QString()) const;
    int readInt(const QString& section, const QString& key, int def) const;
    // Sets a value (appending the key, and the section, when missing). Not saved until save().
    void write(const QString& section, const QString& key, const QString& value);
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
    };
    Section* find(const QString& name);
    const Section* find(const QString& name) const;

    QString path_;
    IniEncoding encoding_ = IniEncoding::Win1252;
    std::vector<Section> sections_;
};

} // namespace kv
