#pragma once
// A local archive that can no longer be read as a ZIP file is kept for the user beside it,
// under a name that says so, and a new archive takes its place.
#include <QDateTime>
#include <QString>

namespace backup {

// Moves the archive to "<name>.endommagee-yyyyMMdd-HHmmss.zip" beside it (with "-2", "-3"...
// when taken: a kept file is never written over). The new path; EFCreateError when it cannot
// be moved.
QString SetAsideDamagedArchive(const QString& zipFileName, const QDateTime& when);

}  // namespace backup
