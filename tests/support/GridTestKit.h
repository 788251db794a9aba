#pragma once
// What the grid tests share: a spy on a signal's emissions, an event pump, a counting forward
// cursor, a memory table of generated articles, and the mouse as the user works it on a grid
// (press, release, click and double-click where a cell is drawn).
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"
#include "platform/gui/GridView.h"

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kvtest {

using kv::DataSet;
using kv::FieldDef;
using kv::FieldType;
using kv::GridView;
using kv::MemTable;

// Records the arguments of every emission of a signal.
template <typename Sender, typename Obj, typename... Args>
auto spyOn(Sender* sender, void (Obj::*signal)(Args...)) {
    auto calls = std::make_shared<std::vector<std::tuple<std::decay_t<Args>...>>>();
    QObject::connect(sender, signal, sender, [calls](Args... a) { calls->emplace_back(a...); });
    return calls;
}

// A forward cursor over `rows` generated articles that records how far it was read.
class CountingCursor : public DataSet {
public:
    explicit CountingCursor(int rows) : rows_(rows) {
        fields_ = {FieldDef::str("SIGLACODICE", 30), FieldDef::str("DESCRIZIONE", 60),
                   FieldDef::of("PRZPUBBLICO", FieldType::Money)};
        fields_[2].displayFormat = "#,##0.00";
    }
    int fieldCount() const override { return int(fields_.size()); }
    const FieldDef& field(int i) const override { return fields_.at(size_t(i)); }
    bool isOpen() const override { return true; }
    bool first() override {
        ++firstCalls;
        pos_ = 0;
        return rows_ > 0;
    }
    bool next() override {
        ++pos_;
        furthest = std::max(furthest, std::min(pos_, rows_));
        return pos_ < rows_;
    }
    bool eof() const override { return pos_ >= rows_; }
    bool isEmpty() override { return rows_ == 0; }
    int recordCount() override {
        ++countCalls;
        return rows_;
    }
    QVariant value(int i) const override {
        if (pos_ >= rows_) return {};
        if (i == 0) return QStringLiteral("ABC%1").arg(pos_, 7, 10, QChar('0'));
        if (i == 1) return QStringLiteral("Articolo %1").arg(pos_);
        return 1000.5 + pos_;
    }
    int furthest = 0; // rows the cursor has moved past
    int firstCalls = 0;
    int countCalls = 0;

private:
    std::vector<FieldDef> fields_;
    int rows_;
    int pos_ = 0;
};

// Processes the events that are waiting (a few rounds).
void pump();

// Makes `t` a table of `rows` generated articles (SELEZIONATO, SIGLACODICE, DESCRIZIONE,
// PRZPUBBLICO, QTA), positioned on the first.
void fillArticles(MemTable& t, int rows);

// The field names of the view's columns, in their order.
QStringList order(const GridView& v);

// Whether the view draws the cell in bold.
bool styledBold(const GridView& v, const QModelIndex& index);

// The centre of a cell as the view draws it.
QPoint cellCentre(GridView& v, int row, int logical);

// One mouse event of the left button at a point of the view's data area.
void mouse(GridView& v, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons = Qt::LeftButton);
void click(GridView& v, const QPoint& at);
void doubleClick(GridView& v, const QPoint& at);

} // namespace kvtest
