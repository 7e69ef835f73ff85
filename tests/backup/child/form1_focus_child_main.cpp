// The configuration window on a desktop, telling its test where its controls sit and where the
// keyboard goes. Usage: form1_focus_child FOLDER (the program folder, without settings).
// Once the window is shown it prints, with places in the window and every scroll box at its start:
//   "box NAME X Y W H" for every scroll box and group box;
//   "stop NAME X Y W H BOXES" for every control that Tab may reach, BOXES naming the boxes it
//   sits in, outermost first, separated by "," ("-" for none); "radio" in place of "stop" for a
//   radio button of an exclusive set (Tab enters the set once, the arrows move inside it);
//   "ready".
// At every focus change, from the moment the desktop makes the window active, it prints
// "focus NAME shown" (or "hidden", when the control is out of sight).
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>

#include <cstdio>

#include "backup/app_windows.h"
#include "backup/fmmain.h"
#include "backup/form1.h"
#include "backup/form2.h"
#include "platform/core/program_folder.h"
#include "platform/ui/application.h"

namespace {

bool isBox(const QWidget* w) { return qobject_cast<const QScrollArea*>(w) || qobject_cast<const QGroupBox*>(w); }

bool isStop(const QWidget* w, const QWidget* window) {
  return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(window) && w->isEnabled();
}

void print(const char* kind, const QWidget* w, const QWidget* window, const QString& tail = {}) {
  const QRect r(w->mapTo(window, QPoint()), w->size());
  std::printf("%s %s %d %d %d %d%s\n", kind, qPrintable(w->objectName()), r.x(), r.y(), r.width(), r.height(),
              qPrintable(tail));
}

// Out of sight: not wholly inside the visible part of every scroll box around it.
bool shown(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
    if (!area) continue;
    const QRect inView(w->mapTo(area->viewport(), QPoint()), w->size());
    if (!area->viewport()->rect().contains(inView)) return false;
  }
  return true;
}

// The control that Tab stopped at: the focused widget or the one it stands in for.
const QWidget* stopOf(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w; p && p != window; p = p->parentWidget())
    if (isStop(p, window)) return p;
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::Application app(argc, argv);
  platform::setProgramFolder(QString::fromLocal8Bit(argv[1]));
  backup::fmMain = new backup::TfmMain;
  backup::Form1 = new backup::TForm1;
  backup::Form2 = new backup::TForm2;
  // Only the window under test: no start-up step, no schedule.
  backup::fmMain->Timer1->stop();
  backup::fmMain->Timer3->stop();
  QWidget* window = backup::Form1;
  // The first line comes when the desktop makes the window active.
  QObject::connect(&app, &QApplication::focusChanged, [window](QWidget*, QWidget* now) {
    if (!now) return;
    const QPointer<const QWidget> stop = stopOf(now, window);
    // Told once the key has been handled, when the scroll box has followed the focus.
    QTimer::singleShot(0, [stop] {
      if (!stop) return;
      std::printf("focus %s %s\n", qPrintable(stop->objectName()), shown(stop) ? "shown" : "hidden");
      std::fflush(stdout);
    });
  });
  window->show();

  QTimer::singleShot(0, [window] {
    for (const QWidget* w : window->findChildren<QWidget*>())
      if (isBox(w)) print("box", w, window);
    for (const QWidget* w : window->findChildren<QWidget*>()) {
      if (!isStop(w, window)) continue;
      QString boxes;
      for (const QWidget* p = w->parentWidget(); p != window; p = p->parentWidget())
        if (isBox(p)) boxes = p->objectName() + (boxes.isEmpty() ? "" : ",") + boxes;
      const auto* radio = qobject_cast<const QRadioButton*>(w);
      print(radio && radio->autoExclusive() ? "radio" : "stop", w, window,
            ' ' + (boxes.isEmpty() ? QStringLiteral("-") : boxes));
    }
    std::puts("ready");
    std::fflush(stdout);
  });
  const int code = app.exec();
  delete backup::Form2;
  delete backup::Form1;
  delete backup::fmMain;
  return code;
}
