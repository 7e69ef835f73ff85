#include "backup/log_view.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>

namespace backup {

namespace {

// The text engine may break a line after "/", "-" and the like; a word joiner at every such
// place that follows no blank leaves the blanks as the only breaks. It has no width and no glyph.
constexpr QChar wordJoiner(0x2060);

QString unbreakableWords(const QString& line) {
  QString out;
  out.reserve(line.size() + line.size() / 8);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
  qsizetype from = 0;
  for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < line.size(); at = breaks.toNextBoundary()) {
    out += QStringView(line).mid(from, at - from);
    if (!line.at(at - 1).isSpace()) out += wordJoiner;
    from = at;
  }
  out += QStringView(line).mid(from);
  return out;
}

QString withoutJoiners(QString text) { return text.remove(wordJoiner); }

}  // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  // Nobody types here: an undo record per added line would only cost memory, a run that
  // logs a line per file holding hundreds of thousands of them.
  setUndoRedoEnabled(false);
  QScrollBar* bar = verticalScrollBar();
  // Only a shown view is scrolled by its user; a hidden one's scroll bar is not laid out yet.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!adjusting_ && isVisible()) follow_ = value >= bar->maximum();
  });
  // The lines are laid out later than they are added, and again when the view changes size.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { keepLastLineInView(); });
}

template <class Work>
void LogView::adjusting(Work&& work) {
  const bool outer = adjusting_;
  adjusting_ = true;
  work();
  adjusting_ = outer;
}

void LogView::keepLastLineInView() {
  if (!follow_) return;
  adjusting([this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); });
}

void LogView::appendLine(const QString& line) {
  adjusting([&] { appendPlainText(unbreakableWords(line)); });
  keepLastLineInView();
}

void LogView::showEvent(QShowEvent* event) {
  adjusting([&] { QPlainTextEdit::showEvent(event); });
  keepLastLineInView();
}

void LogView::resizeEvent(QResizeEvent* event) {
  adjusting([&] { QPlainTextEdit::resizeEvent(event); });
  keepLastLineInView();
}

QString LogView::text() const { return withoutJoiners(toPlainText()); }

QMimeData* LogView::createMimeDataFromSelection() const {
  // What is copied is the line as written.
  auto* data = new QMimeData;
  data->setText(withoutJoiners(textCursor().selection().toPlainText()));
  return data;
}

}  // namespace backup
