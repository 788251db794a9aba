#pragma once
// Small ini file: "[Section]" headers and key=value lines; section and key names compared without
// regard to case, file order kept, values raw (no quoting or escaping), written in Windows-1252
// with CR LF. Reading tolerates LF-only files and a UTF-8 BOM-less text.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kv {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path); // loads the file when it exists

    // Loads (replacing what is held); false when the file cannot be read.
    bool load();
    // Writes the whole file; false on failure.
    bool save() const;
    const QString& path() const { return path_; }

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
    std::vector<Section> sections_;
};

} // namespace kv
