/*
 * Saves a grid's layout to an INI section and restores it: column order, width, visibility and
 * band, the state of each band, the filter and the grouping. Keys are numbered (Column0.Field,
 * Band0.Width, Filter0.Value) and stored next to their counts and a version number, which restore
 * requires to match. restore takes partial or foreign data: unknown fields and bands are skipped,
 * repeated columns are ignored, and missing keys leave the current state. saveToFile empties the
 * whole file first, and both file functions take a section name from the view when none is given.
 */
#include "platform/gui/GridLayoutStore.h"

#include "platform/gui/GridView.h"
#include "platform/text/IniFile.h"

#include <QFileInfo>
#include <algorithm>

namespace kv {

namespace {

constexpr int kLayoutVersion = 1;

// An empty section falls back to the view's objectName, then to "Grid".
QString sectionFor(const GridView& view, const QString& section) {
    if (!section.isEmpty()) return section;
    return view.objectName().isEmpty() ? QStringLiteral("Grid") : view.objectName();
}

// out is left untouched when the key is missing or not an integer; the text is trimmed, so " 12 "
// reads as 12.
bool readInt(const IniFile& ini, const QString& section, const QString& key, int& out) {
    if (!ini.contains(section, key)) return false;
    bool ok = false;
    const int v = ini.read(section, key).trimmed().toInt(&ok);
    if (ok) out = v;
    return ok;
}

// Only 0 or 1 count: "2" or "yes" leaves out as it was.
bool readBool(const IniFile& ini, const QString& section, const QString& key, bool& out) {
    int v = 0;
    if (!readInt(ini, section, key, v) || (v != 0 && v != 1)) return false;
    out = v == 1;
    return true;
}

} // namespace

void GridLayoutStore::save(const GridView& view, IniFile& ini, const QString& section) {
    // The section is erased first so that no stale entries remain: saving 8 columns over 10 would
    // otherwise leave Column8 and Column9.
    ini.eraseSection(section);
    ini.write(section, "Version", QString::number(kLayoutVersion));
    const BandedHeader* header = view.bandedHeader();
    const auto columns = view.columnsInOrder();
    ini.write(section, "Columns", QString::number(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        const GridColumn* c = columns[i];
        const QString k = QStringLiteral("Column%1.").arg(i);
        ini.write(section, k + "Field", c->fieldName());
        ini.write(section, k + "Visible", c->visible() ? "1" : "0");
        ini.write(section, k + "Width", QString::number(c->width()));
        const int b = c->band();
        // The band is stored by caption, not by index; an index out of range is stored empty.
        ini.write(section, k + "Band", b >= 0 && b < header->bandCount() ? header->band(b).caption : QString());
    }
    ini.write(section, "Bands", QString::number(header->bandCount()));
    for (int b = 0; b < header->bandCount(); ++b) {
        const QString k = QStringLiteral("Band%1.").arg(b);
        ini.write(section, k + "Caption", header->band(b).caption);
        ini.write(section, k + "Visible", header->band(b).visible ? "1" : "0");
        ini.write(section, k + "Width", QString::number(header->band(b).width));
    }
    // The filter and the grouping: written only when set (a missing key is none).
    const GridFilter filter = view.filter();
    if (!filter.isEmpty()) {
        ini.write(section, "Filters", QString::number(filter.count()));
        for (int i = 0; i < filter.count(); ++i) {
            const QString k = QStringLiteral("Filter%1.").arg(i);
            ini.write(section, k + "Field", filter.values()[i].first);
            ini.write(section, k + "Value", filter.values()[i].second);
        }
    }
    if (!view.groupField().isEmpty()) ini.write(section, "GroupField", view.groupField());
}

// Returns false, without touching the view, when there is no model, the version is missing or
// different, or the column count is missing or negative. Otherwise it returns true, even when
// nothing matched.
bool GridLayoutStore::restore(GridView& view, const IniFile& ini, const QString& section, bool createMissing) {
    GridModelBase* model = view.gridModel();
    int version = 0, columns = 0, bands = 0;
    if (!model || !readInt(ini, section, "Version", version) || version != kLayoutVersion ||
        !readInt(ini, section, "Columns", columns) || columns < 0)
        return false;
    if (!readInt(ini, section, "Bands", bands) || bands < 0) bands = 0;
    // A count larger than the section's entries names entries that are not there: only as many
    // are looked for as the section holds (a count of millions would hold the grid for long).
    const int voci = int(ini.keys(section).size());
    // A Columns value of 1000000 in a section of 40 keys looks at 40 entries at most.
    columns = std::min(columns, voci);
    bands = std::min(bands, voci);
    BandedHeader* header = view.bandedHeader();

    // Bands are made by their owners; the layout gives the ones that exist their state.
    for (int b = 0; b < bands; ++b) {
        const QString k = QStringLiteral("Band%1.").arg(b);
        if (!ini.contains(section, k + "Caption")) continue;
        // Bands are matched by caption; an unknown caption is skipped.
        const int band = header->bandByCaption(ini.read(section, k + "Caption"));
        if (band < 0) continue;
        bool visible = true;
        int width = 0;
        if (readBool(ini, section, k + "Visible", visible)) header->setBandVisible(band, visible);
        if (readInt(ini, section, k + "Width", width)) header->setBandWidth(band, width);
    }

    std::vector<GridColumn*> named;
    const size_t esistenti = view.columnsInOrder().size();
    for (int i = 0; i < columns; ++i) {
        // Every column of the grid has its place: the rest can only name columns to create.
        if (!createMissing && named.size() >= esistenti) break;
        const QString k = QStringLiteral("Column%1.").arg(i);
        const QString field = ini.read(section, k + "Field").trimmed();
        if (field.isEmpty()) continue;
        GridColumn* c = view.columnByFieldName(field);
        // A column is created only for a field the model has or calculates.
        if (!c && createMissing && (model->fieldIndex(field) >= 0 || model->isCalculated(field)))
            c = view.createColumn(field);
        // A field named twice takes its state only from its first entry.
        if (!c || std::find(named.begin(), named.end(), c) != named.end()) continue;
        bool visible = true;
        int width = 0;
        // Negative widths are ignored.
        if (readInt(ini, section, k + "Width", width) && width >= 0) c->setWidth(width);
        if (readBool(ini, section, k + "Visible", visible)) c->setVisible(visible);
        const QString band = ini.read(section, k + "Band");
        if (!band.isEmpty()) {
            const int b = header->bandByCaption(band);
            // An unknown band caption leaves the column in its current band.
            if (b >= 0) c->setBand(b);
        }
        named.push_back(c);
    }
    // Named columns first, in the layout's order; the others after them, in their order.
    std::vector<GridColumn*> order = named;
    for (GridColumn* c : view.columnsInOrder())
        if (std::find(named.begin(), named.end(), c) == named.end()) order.push_back(c);
    // Each column is moved to its index in turn: order [C, A, B] moves C to 0, then A to 1, then B
    // to 2.
    for (int pos = 0; pos < int(order.size()); ++pos) view.moveColumn(order[size_t(pos)], pos);

    // Filter and grouping on fields the model knows; a layout without them sets none.
    auto known = [model](const QString& f) { return !f.isEmpty() && (model->fieldIndex(f) >= 0 || model->isCalculated(f)); };
    GridFilter filter;
    int filters = 0;
    // Without a Filters count, the filter stays empty.
    if (readInt(ini, section, "Filters", filters))
        for (int i = 0; i < filters; ++i) {
            const QString k = QStringLiteral("Filter%1.").arg(i);
            const QString field = ini.read(section, k + "Field").trimmed();
            if (known(field)) filter.setValue(field, ini.read(section, k + "Value"));
        }
    const QString group = ini.read(section, "GroupField").trimmed();
    // Both are always set, so restoring a layout without a filter or grouping clears the ones in
    // place.
    view.setFilter(filter);
    view.groupBy(known(group) ? group : QString());
    return true;
}

bool GridLayoutStore::saveToFile(const GridView& view, const QString& path, const QString& section) {
    IniFile ini(path);
    // Every section is erased, so the file holds this one layout only.
    for (const QString& s : ini.sections()) ini.eraseSection(s);
    save(view, ini, sectionFor(view, section));
    return ini.save();
}

bool GridLayoutStore::restoreFromFile(GridView& view, const QString& path, const QString& section, bool createMissing) {
    // A missing path, or one that is not a file, returns false before any read.
    if (!QFileInfo(path).isFile()) return false;
    IniFile ini(path);
    return restore(view, ini, sectionFor(view, section), createMissing);
}

} // namespace kv
