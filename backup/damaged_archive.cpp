#include "backup/damaged_archive.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/exceptions.h"

namespace backup {

namespace {

// Moves from to to unless to exists; errno on failure.
int moveUnlessTaken(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a second link refuses a taken name just as well.
  if (::link(from.constData(), to.constData()) != 0) return errno;
  return ::unlink(from.constData()) == 0 ? 0 : errno;
}

}  // namespace

QString SetAsideDamagedArchive(const QString& zipFileName, const QDateTime& when) {
  const QFileInfo archive(zipFileName);
  const QString stem = archive.path() + '/' + archive.completeBaseName() + QStringLiteral(".endommagee-") +
                       when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1;; ++n) {
    const QString kept = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".zip");
    const int error = moveUnlessTaken(QFile::encodeName(zipFileName), QFile::encodeName(kept));
    if (error == 0) return kept;
    if (error != EEXIST) throw platform::EFCreateError(QFile::encodeName(kept).toStdString(), error);
  }
}

}  // namespace backup
