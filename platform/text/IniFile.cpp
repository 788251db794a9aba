/*
 * Holds an INI file as ordered sections of ordered key/value pairs. The constructor loads it, the
 * accessors work on the copy in memory, and save() writes it back whole through QSaveFile. Section
 * and key names match ignoring letter case, and load() and write() both look a section up before
 * adding one, so each name appears once. Text is read as Windows-1252, or by decodeWin1252OrUtf8()
 * in the mixed mode, and written back under the same encoding rule.
 */
#include "platform/text/IniFile.h"

#include "platform/text/Win1252.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace kv {

namespace {

const QByteArray kBomUtf8("\xEF\xBB\xBF");

// The text of a file that may be Windows-1252 or UTF-8 (see the header).
QString decodeWin1252OrUtf8(const QByteArray& bytes) {
    // A UTF-8 byte-order mark decides the encoding at once and is dropped from the text.
    if (bytes.startsWith(kBomUtf8)) return QString::fromUtf8(bytes.mid(kBomUtf8.size()));
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Pure ASCII reads the same in both encodings, so Latin-1 decoding is enough.
    if (ascii) return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    // Stateless decoding checks the whole buffer at once, and any malformed sequence sends the
    // whole file to Windows-1252.
    return utf8.hasError() ? fromWin1252(bytes) : text;
}

} // namespace

IniFile::IniFile(QString path, IniEncoding encoding) : path_(std::move(path)), encoding_(encoding) { load(); }

bool IniFile::load() {
    // Old content is dropped first, so a missing or unreadable file leaves the object empty and
    // returns false.
    sections_.clear();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    const QString text = encoding_ == IniEncoding::Win1252OrUtf8 ? decodeWin1252OrUtf8(bytes) : fromWin1252(bytes);
    Section* current = nullptr;
    for (QString line : text.split('\n')) {
        // Lines are split on LF and a trailing CR is removed, so CRLF files read the same.
        if (line.endsWith('\r')) line.chop(1);
        QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';')) continue;
        // A repeated section header reopens the existing section, merging its keys.
        if (t.startsWith('[') && t.endsWith(']')) {
            QString name = t.mid(1, t.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // Entries before the first section header are dropped.
        if (!current) continue;
        int eq = line.indexOf('=');
        if (eq < 0) continue;
        // The key is trimmed but the value is kept exactly, blanks included. A later duplicate key
        // overwrites the earlier value rather than adding an entry.
        QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1);
        bool replaced = false;
        for (auto& e : current->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
                e.second = value;
                replaced = true;
            }
        if (!replaced) current->entries.emplace_back(key, value);
    }
    return true;
}

QByteArray IniFile::toBytes() const {
    QString text;
    for (const auto& s : sections_) {
        text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const auto& e : s.entries) text += e.first + QLatin1Char('=') + e.second + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // The mixed mode writes UTF-8 with a byte-order mark only when fitsWin1252() rejects the text,
    // so load() recognises it by the mark; otherwise the bytes are Windows-1252.
    if (encoding_ == IniEncoding::Win1252OrUtf8 && !fitsWin1252(text)) return kBomUtf8 + text.toUtf8();
    return toWin1252(text);
}

bool IniFile::save() const {
    const QByteArray out = toBytes();
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // A short write returns before commit, so QSaveFile discards its temporary file and the old
    // file stays.
    if (f.write(out) != out.size()) return false;
    return f.commit();
}

IniFile::Section* IniFile::find(const QString& name) {
    for (auto& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& name) const {
    return const_cast<IniFile*>(this)->find(name);
}

bool IniFile::sectionExists(const QString& section) const { return find(section) != nullptr; }

QStringList IniFile::sections() const {
    QStringList r;
    for (const auto& s : sections_) r << s.name;
    return r;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList r;
    if (const Section* s = find(section))
        for (const auto& e : s->entries) r << e.first;
    return r;
}

std::vector<std::pair<QString, QString>> IniFile::values(const QString& section) const {
    if (const Section* s = find(section)) return s->entries;
    return {};
}

bool IniFile::contains(const QString& section, const QString& key) const {
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString IniFile::read(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) return e.second;
    return def;
}

int IniFile::readInt(const QString& section, const QString& key, int def) const {
    bool ok = false;
    // Surrounding blanks are ignored, and an absent key or a value that is not a whole number
    // gives def.
    int v = read(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

void IniFile::write(const QString& section, const QString& key, const QString& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& e : s->entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    s->entries.emplace_back(key, value);
}

void IniFile::eraseSection(const QString& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (it->name.compare(section, Qt::CaseInsensitive) == 0) {
            // Only the first match is erased, which is enough because load() and write() keep one
            // section per name.
            sections_.erase(it);
            return;
        }
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    if (Section* s = find(section))
        std::erase_if(s->entries, [&](const auto& e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
}

} // namespace kv
