#pragma once
// Running processes, read from /proc.
#include <QString>

namespace kv {

// Number of running processes whose executable base name, or whose full executable path,
// equals `name` ignoring letter case. Processes whose executable cannot be read (another
// user's) are matched by their command line's first word instead.
int countProcesses(const QString& name);

} // namespace kv
