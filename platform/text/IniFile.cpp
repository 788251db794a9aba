#include "platform/text/IniFile.h"

#include "platform/text/Win1252.h"

#include <QFile>
#include <QSaveFile>

namespace kv {

IniFile::IniFile(QString path) : path_(std::move(path)) { load(); }

bool IniFile::load() {
    sections_.clear();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString text = fromWin1252(f.readAll());
    Section* current = nullptr;
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';')) continue;
        if (t.startsWith('[') && t.endsWith(']')) {
            QString name = t.mid(1, t.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        if (!current) continue;
        int eq = line.indexOf('=');
        if (eq < 0) continue;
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

bool IniFile::save() const {
    QByteArray out;
    for (const auto& s : sections_) {
        out += toWin1252("[" + s.name + "]") + "\r\n";
        for (const auto& e : s.entries) out += toWin1252(e.first + "=" + e.second) + "\r\n";
        out += "\r\n";
    }
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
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
            sections_.erase(it);
            return;
        }
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    if (Section* s = find(section))
        std::erase_if(s->entries, [&](const auto& e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
}

} // namespace kv
