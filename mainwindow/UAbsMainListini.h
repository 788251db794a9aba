#pragma once
// The command interface of the price-list window as the host estimating program sees it: a
// window with exactly two abstract operations, declared in this order after the window class's
// own virtual operations. The host library hands an object of this class to the host, which
// calls the two operations through the object; their order belongs to that interface.
#include <QString>
#include <QVariant>
#include <QWidget>

namespace kv {
class MemTable;
}

class TWAbsMainListini : public QWidget {
    Q_OBJECT
public:
    explicit TWAbsMainListini(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags())
        : QWidget(parent, f) {}
    ~TWAbsMainListini() override = default;

    // Runs the named command with its argument (a variant list indexed from 0) and answers.
    virtual QVariant GoFunction(const QString& NameFunction, QVariant& a) = 0;
    // Prepares the export query on the articles of T (fields LISTINO, ARTICOLO), priced by the
    // discount sheet scheda_sco, for the caller to read.
    virtual void CalcoloMassivo(kv::MemTable& T, const QString& scheda_sco) = 0;
};
