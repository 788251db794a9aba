#pragma once
// Running processes, read from /proc.
#include <QString>

namespace kv {

// Number of running processes of the user running the program (the owner of /proc/<pid> is
// this process's user) whose executable base name, or whose full executable path, equals
// `name` ignoring letter case. Another user's processes never count, whatever they are named.
// A process whose executable cannot be read is matched by its command line's first word.
int countProcesses(const QString& name);

} // namespace kv
