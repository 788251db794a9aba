#pragma once
// File systems mounted for a test: a folder bound at another place (mount --bind), a small
// memory file system, a FAT disk image (names without letter case). Each is unmounted when its
// object goes, also when the test fails; declare it after the temporary folders it lives in, so
// that it goes first.
//
//     QString perche;
//     auto m = kvtest::Montaggio::bind(program, root + "/vista", &perche);
//     if (!m) GTEST_SKIP() << perche.toStdString();
//
// Mounting needs root (CI runs as root); without it every constructor answers null with the
// reason.
#include <QString>
#include <memory>

namespace kvtest {

class Montaggio {
public:
    // The folder `cartella` seen again at `punto` (created when missing).
    static std::unique_ptr<Montaggio> bind(const QString& cartella, const QString& punto, QString* perche);
    // The same, seen read-only at `punto`: nothing can be written there, not even by root.
    static std::unique_ptr<Montaggio> bindSolaLettura(const QString& cartella, const QString& punto, QString* perche);
    // A memory file system of `kb` kilobytes at `punto` (created when missing).
    static std::unique_ptr<Montaggio> memoria(const QString& punto, int kb, QString* perche);
    // A FAT file system in the image file `immagine` (made), loop-mounted at `punto`: a folder
    // whose names are found whatever their letter case. Needs mkfs.vfat and the kernel's vfat.
    static std::unique_ptr<Montaggio> fat(const QString& immagine, const QString& punto, int kb, QString* perche);

    // An ext4 file system in the image file `immagine` (made, `kb` kilobytes), loop-mounted at
    // `punto` (created when missing). Needs mkfs.ext4 and the kernel's loop devices.
    static std::unique_ptr<Montaggio> ext4(const QString& immagine, const QString& punto, int kb, QString* perche);
    // The file system as the kernel leaves it when its disk fails: every further open, read or
    // write fails with an input/output error (EIO), while access() still says that its folders
    // can be written. An ext4 file system only; false with the reason otherwise.
    bool spegni(QString* perche);
    // Remounted read-only, as ext4 does after an error of its disk (errors=remount-ro).
    bool soloLettura(QString* perche);

    ~Montaggio();
    Montaggio(const Montaggio&) = delete;
    Montaggio& operator=(const Montaggio&) = delete;

    const QString& punto() const { return punto_; }

private:
    explicit Montaggio(const QString& punto) : punto_(punto) {}
    QString punto_;
};

// Why mounting is not possible here (empty when it is).
QString MontaggioImpossibile();

} // namespace kvtest
