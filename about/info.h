#pragma once
// TEPInfoExe: reads the text entries of a file's version block for one language into ten
// properties. The entries are looked up as "StringFileInfo\" + LangId + "04E4\" + name.
#include <QObject>
#include <QString>

class TEPInfoExe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString LangId READ LangId WRITE SetLangId)
    Q_PROPERTY(QString ExeName READ ExeName WRITE SetExeName)
    Q_PROPERTY(QString CompanyName READ CompanyName)
    Q_PROPERTY(QString FileDescription READ FileDescription)
    Q_PROPERTY(QString FileVersion READ FileVersion)
    Q_PROPERTY(QString InternalName READ InternalName)
    Q_PROPERTY(QString LegalCopyright READ LegalCopyright)
    Q_PROPERTY(QString LegalTradeMarks READ LegalTradeMarks)
    Q_PROPERTY(QString OriginalFilename READ OriginalFilename)
    Q_PROPERTY(QString ProductName READ ProductName)
    Q_PROPERTY(QString ProductVersion READ ProductVersion)
    Q_PROPERTY(QString Comments READ Comments)
public:
    explicit TEPInfoExe(QObject* AOwner = nullptr);

    // Reads the block of ExeName into the ten read-only properties. A file that cannot be read
    // or carries no block leaves every property as it was; false then.
    bool Execute();

    QString LangId() const { return langId_; }
    void SetLangId(const QString& v) { langId_ = v; }
    QString ExeName() const { return exeName_; }
    void SetExeName(const QString& v) { exeName_ = v; }

    QString CompanyName() const { return valori_[0]; }
    QString FileDescription() const { return valori_[1]; }
    QString FileVersion() const { return valori_[2]; }
    QString InternalName() const { return valori_[3]; }
    QString LegalCopyright() const { return valori_[4]; }
    QString LegalTradeMarks() const { return valori_[5]; }
    QString OriginalFilename() const { return valori_[6]; }
    QString ProductName() const { return valori_[7]; }
    QString ProductVersion() const { return valori_[8]; }
    QString Comments() const { return valori_[9]; }

private:
    QString langId_ = QStringLiteral("040C");
    QString exeName_;
    QString valori_[10];
};
