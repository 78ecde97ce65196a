#pragma once

#include <QStringList>

namespace tarnwick::testing::SyncLog {

// The files and folders this process has fsync'ed since the last clear(), by the paths
// their descriptors named (the test executable wraps fsync to keep the list).
void clear();
QStringList paths();

} // namespace tarnwick::testing::SyncLog
