// Resume after incident.
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>

#include "backup/app_windows.h"
#include "backup/archive_slice.h"
#include "backup/fmmain.h"
#include "backup/form1.h"
#include "backup/resume_decision.h"
#include "net/ftp_client.h"
#include "ui_fmmain.h"
#include "ui_form1.h"

namespace backup {

void TfmMain::Timer5Timer() {
  Timer1->stop();
  ui->Button2->setEnabled(false);
  ui->bnStart->setEnabled(false);
  // Clamped at 0 so a clock set back shows no negative time, and taken modulo a day so QTime stays
  // valid: 3725 s shows "01:02:05".
  const qint64 elapsed = std::max<qint64>(0, RetryStartTime.secsTo(now()));
  ui->Button2->setText(QTime(0, 0).addSecs(static_cast<int>(elapsed % 86400)).toString(QStringLiteral("hh:mm:ss")));
}

void TfmMain::Timer4Timer() {
  Timer1->stop();
  // Timer4 is stopped before the resume, so each time it is started it fires the resume only once.
  Timer4->stop();
  Button12Click();
}

void TfmMain::Button12Click() {
  handOverErrors([this] { resumeAttempt(); });
}

void TfmMain::resumeAttempt() {
  Timer5->stop();
  ui->Button2->setEnabled(true);
  ui->Button2->setText(QStringLiteral("Effacer"));
  if (!Form1) return;

  const QString slice = programFolder() + QStringLiteral("palvrenftp2.zip");
  bool sliceMade = false;
  UploadAttempt a;
  // Runs on every exit, errors included. The slice is removed only when this attempt began to make
  // it, and endAttempt comes after the client is released.
  const auto end = qScopeGuard([&] {
    if (sliceMade && QFile::exists(slice)) QFile::remove(slice);
    a.client.reset();
    endAttempt();
  });
  // Read before the connection, whose wait lets the window change it.
  const bool mail = Form1->ui->recevoir_mail->isChecked();
  const bool opened = openAttempt(a, [this] {
    logMessage(QStringLiteral("Reprise du transfert après incident"));
    ui->derniere_sauv->setText(QString::number(ArchiveSize));
  });
  if (!opened) {
    // The archive went from the disk since the failed upload.
    endWithoutUpload();
    return;
  }
  qint64 serverSize = -1;
  // serverSize stays -1 when the size request fails; a.failed then skips the whole decision.
  attemptStep(a, [&] { serverSize = a.client->size(a.remoteName.toStdString()); });

  if (!a.failed) {
    // The choice rests on the server's size, the local size, and whether the remote file is the
    // one this run's own transfer began.
    const ResumeDecision next = DecideResume(serverSize, ArchiveSize, StartedRemoteName, a.remoteName);
    if (next.action == ResumeAction::Done) {
      closingLines(serverSize, a.folder);
      if (mail) Button11Click();
      a.client->disconnect();
      return;
    }
    const bool appendTail = next.action == ResumeAction::AppendFrom;
    if (appendTail) {
      attemptStep(a, [&] {
        // Set before writing, so a slice half-written by a failed step is still removed.
        sliceMade = true;
        WriteArchiveSlice(ZipFileName, slice, next.from, ArchiveSize);
      });
    }
    // An append sends only the slice from next.from to the archive's end; otherwise the whole
    // archive is sent anew.
    attemptStep(a, [&] {
      if (appendTail) sendArchive(*a.client, slice, a.remoteName, true);
      else sendArchive(*a.client, ZipFileName, a.remoteName, false);
    });
  }

  // Checked even after a failed step, as long as the connection holds.
  if (a.client->connected()) sizeCheck(*a.client, a.folder, a.remoteName);
  // The fourth attempt is the last one, so the report's subject carries the warning.
  if (RetryCount == maxUploadAttempts) {
    logMessage(QStringLiteral("+++++ Attention le transfert n'est pas effectué."));
    SubjectSuffix = QStringLiteral(" (Attention voir Erreur)");
  }
  // The mail goes out when this attempt left RetryCount as it found it, or after the last attempt.
  if (mail && (RetryCount == a.startCount || RetryCount == maxUploadAttempts)) Button11Click();
}

}  // namespace backup
