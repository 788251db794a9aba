#pragma once
// A second local user of the machine, made for a test and removed with the object (root only):
// its home in a folder of the test, the processes it runs started through avvia().
//
//     QString perche;
//     auto altro = kvtest::AltroUtente::crea(radice, &perche);
//     if (!altro) GTEST_SKIP() << perche.toStdString();
//     QProcess p;
//     altro->avvia(p, programma, argomenti);
#include <QProcess>
#include <QString>
#include <memory>
#include <sys/types.h>

namespace kvtest {

class AltroUtente {
public:
    // A new user with its own group and its home in `radice` (which every user must be able to
    // enter). Null with the reason when the test does not run as root or the user cannot be made.
    static std::unique_ptr<AltroUtente> crea(const QString& radice, QString* perche);
    ~AltroUtente();
    AltroUtente(const AltroUtente&) = delete;
    AltroUtente& operator=(const AltroUtente&) = delete;

    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const QString& nome() const { return nome_; }
    const QString& casa() const { return casa_; }

    // The environment a session of the user has: its home and own data folders, no runtime
    // folder, the offscreen platform; `extra` is added.
    QProcessEnvironment ambiente(const QProcessEnvironment& extra = {}) const;
    // Starts `programma` as the user (its uid, gid and no other group) in ambiente(extra).
    void avvia(QProcess& p, const QString& programma, const QStringList& argomenti,
               const QProcessEnvironment& extra = {}) const;
    // Gives a file or folder (and what is inside) to the user.
    bool dai(const QString& percorso) const;

private:
    AltroUtente() = default;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    QString nome_;
    QString casa_;
};

} // namespace kvtest
