#pragma once
// Layouts of grids in ini files: per column (identified by its field) its position, visibility,
// width and band, and per band (identified by its caption) its visibility and width; one section
// per view, and the view's filter values and grouping field when it has them (a layout without
// them restores none). Restoring leaves everything as it is when the file or the section is missing or not
// a layout; single unreadable values are skipped.
#include <QString>

namespace kv {

class GridView;
class IniFile;

class GridLayoutStore {
public:
    // Writes the view's layout into `section` (replacing what the section held).
    static void save(const GridView& view, IniFile& ini, const QString& section);
    // Applies the layout of `section`. Columns named by the layout that the view lacks are
    // created when `createMissing` and the view's model has the field. Columns the layout does
    // not name keep their settings and follow the named ones. False when nothing was applied.
    static bool restore(GridView& view, const IniFile& ini, const QString& section, bool createMissing = true);

    // The same on a file: saving replaces the whole file; restoring a missing file is false.
    // An empty section name means the view's object name ("Grid" when it has none).
    static bool saveToFile(const GridView& view, const QString& path, const QString& section = QString());
    static bool restoreFromFile(GridView& view, const QString& path, const QString& section = QString(),
                                bool createMissing = true);
};

} // namespace kv
