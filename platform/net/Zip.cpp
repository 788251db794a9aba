#include "platform/net/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace kv::zip {
namespace {

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

struct ArchiveCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

Archive openForReading(const QString& archive, QString* error) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        setError(error, QStringLiteral("Cannot open the zip archive \"%1\": %2")
                            .arg(archive, QString::fromLocal8Bit(zip_error_strerror(&ze))));
        zip_error_fini(&ze);
    }
    return Archive(z);
}

// Member names as stored; archives made on Windows may use "\" as the separator.
QStringList names(zip_t* z, QString* error, bool* ok) {
    QStringList out;
    *ok = true;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) {
            *ok = false;
            setError(error, QStringLiteral("Cannot read the name of member %1: %2")
                                .arg(i)
                                .arg(QString::fromLocal8Bit(zip_strerror(z))));
            return out;
        }
        out << QString::fromUtf8(name);
    }
    return out;
}

QString normalised(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n;
}

bool insideFolder(const QString& canonicalRoot, const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return !c.isEmpty() && (c == canonicalRoot || c.startsWith(canonicalRoot + QLatin1Char('/')));
}

} // namespace

bool isUnsafeMemberName(const QString& name) {
    const QString n = normalised(name);
    if (n.startsWith(QLatin1Char('/'))) return true;
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':')) return true; // drive letter, "C:..."
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QLatin1String("..")) return true;
    return false;
}

QStringList list(const QString& archive, QString* error) {
    Archive z = openForReading(archive, error);
    if (!z) return {};
    bool ok = false;
    QStringList out = names(z.get(), error, &ok);
    return ok ? out : QStringList();
}

bool extractAll(const QString& archive, const QString& folder, QString* error) {
    return extractAll(archive, folder, ExtractOptions{}, error);
}

bool extractAll(const QString& archive, const QString& folder, const ExtractOptions& options, QString* error) {
    Archive z = openForReading(archive, error);
    if (!z) return false;
    bool ok = false;
    const QStringList members = names(z.get(), error, &ok);
    if (!ok) return false;
    for (const QString& m : members) {
        if (isUnsafeMemberName(m)) {
            setError(error, QStringLiteral("The zip archive \"%1\" was refused: the member \"%2\" would be "
                                           "written outside the folder")
                                .arg(archive, m));
            return false;
        }
    }

    // Every member is judged before anything, the folder included, is made.
    if (options.refuse) {
        const QDir into(folder);
        for (const QString& m : members) {
            const QString rel = normalised(m);
            if (rel.isEmpty() || rel.endsWith(QLatin1Char('/'))) continue;
            const QString why = options.refuse(m, into.filePath(rel));
            if (!why.isEmpty()) {
                setError(error, QStringLiteral("The zip archive \"%1\" was refused: the member \"%2\" %3").arg(archive, m, why));
                return false;
            }
        }
    }

    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
        return false;
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    QDir dir(root);

    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < members.size(); ++i) {
        const QString rel = normalised(members.at(i));
        if (rel.isEmpty()) continue;
        const QString target = dir.filePath(rel);
        if (rel.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target) || !insideFolder(root, target)) {
                setError(error, QStringLiteral("Cannot create the folder \"%1\"").arg(target));
                return false;
            }
            continue;
        }
        const QString parent = QFileInfo(target).absolutePath();
        // A subfolder that already exists as a link to somewhere else must not take the file out.
        if (!QDir().mkpath(parent) || !insideFolder(root, parent)) {
            setError(error, QStringLiteral("Cannot create the folder \"%1\" inside \"%2\"").arg(parent, root));
            return false;
        }
        zip_file_t* zf = zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            setError(error, QStringLiteral("Cannot read the member \"%1\": %2")
                                .arg(members.at(i), QString::fromLocal8Bit(zip_strerror(z.get()))));
            return false;
        }
        QSaveFile out(target);
        out.setDirectWriteFallback(false);
        bool good = out.open(QIODevice::WriteOnly);
        QString why = good ? QString() : out.errorString();
        while (good) {
            const zip_int64_t got = zip_fread(zf, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (got < 0) {
                good = false;
                why = QString::fromLocal8Bit(zip_file_strerror(zf));
                break;
            }
            if (got == 0) break;
            if (out.write(buffer.constData(), got) != got) {
                good = false;
                why = out.errorString();
            }
        }
        zip_fclose(zf);
        if (!good || !out.commit()) {
            if (good) why = out.errorString();
            out.cancelWriting();
            setError(error, QStringLiteral("Cannot extract the member \"%1\" to \"%2\": %3").arg(members.at(i), target, why));
            return false;
        }
        if (options.restoreExecutable) {
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
                opsys == ZIP_OPSYS_UNIX) {
                const zip_uint32_t mode = attributes >> 16;
                QFileDevice::Permissions p = QFile::permissions(target);
                if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
                if (mode & 0010) p |= QFileDevice::ExeGroup;
                if (mode & 0001) p |= QFileDevice::ExeOther;
                if (!QFile::setPermissions(target, p)) {
                    setError(error, QStringLiteral("Cannot set the permissions of \"%1\"").arg(target));
                    return false;
                }
            }
        }
    }
    return true;
}

bool create(const QString& archive, const QStringList& files, QString* error) {
    for (const QString& f : files) {
        if (!QFileInfo(f).isFile()) {
            setError(error, QStringLiteral("The file \"%1\" does not exist").arg(f));
            return false;
        }
    }
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        setError(error, QStringLiteral("Cannot create the zip archive \"%1\": %2")
                            .arg(archive, QString::fromLocal8Bit(zip_error_strerror(&ze))));
        zip_error_fini(&ze);
        return false;
    }
    for (const QString& f : files) {
        zip_source_t* src = zip_source_file(z, QFile::encodeName(f).constData(), 0, -1);
        const QByteArray name = QFileInfo(f).fileName().toUtf8();
        if (!src || zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            setError(error, QStringLiteral("Cannot add \"%1\" to the zip archive: %2")
                                .arg(f, QString::fromLocal8Bit(zip_strerror(z))));
            if (src) zip_source_free(src);
            zip_discard(z);
            QFile::remove(archive);
            return false;
        }
    }
    if (zip_close(z) != 0) {
        setError(error, QStringLiteral("Cannot write the zip archive \"%1\": %2")
                            .arg(archive, QString::fromLocal8Bit(zip_strerror(z))));
        zip_discard(z);
        return false;
    }
    if (files.isEmpty() && !QFileInfo::exists(archive)) {
        // libzip writes nothing for an archive without members: leave an empty, valid one.
        QFile empty(archive);
        static const char eocd[22] = {'P', 'K', 5, 6};
        if (!empty.open(QIODevice::WriteOnly) || empty.write(eocd, sizeof eocd) != sizeof eocd) {
            setError(error, QStringLiteral("Cannot write the zip archive \"%1\"").arg(archive));
            return false;
        }
    }
    return true;
}

} // namespace kv::zip
