#pragma once
// Groups of a cursor's rows worked out where the rows live (a database), so that grouping a
// large result never reads every row: the values of a field with the number of rows of each,
// and, when a group is opened, the rows of one value. A grid model that shows the cursor asks
// its source first and groups the rows it has read itself only when the source cannot.
#include "platform/data/DataSet.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace kv {

class GroupSource {
public:
    virtual ~GroupSource() = default;
    struct Group {
        QVariant value; // null for the rows without a value
        int count = 0;
    };
    // The values of `field` among the cursor's rows with their counts, in any order. False when
    // the rows cannot be grouped by that field here.
    virtual bool groups(const QString& field, std::vector<Group>& out) = 0;
    // The rows whose `field` holds `value` (a null or empty value: the rows without one), in
    // the cursor's order, as an open cursor; nullptr when they cannot be read.
    virtual std::unique_ptr<DataSet> groupRows(const QString& field, const QVariant& value) = 0;
};

} // namespace kv
