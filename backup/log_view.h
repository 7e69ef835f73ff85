#pragma once
// The run log's view: lines wrap at their spaces only, never inside a path or a name.
#include <QPlainTextEdit>

namespace backup {

class LogView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit LogView(QWidget* parent = nullptr);

  // Adds one line as its own paragraph.
  void appendLine(const QString& line);
  // The lines as they were added (toPlainText() also holds the marks that keep words whole).
  QString text() const;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Scrolls to the last line when the view follows; what this does to the scroll bar is not
  // the user's move.
  void keepLastLineInView();
  template <class Work>
  void adjusting(Work&& work);

  // The newest line is kept in view until the user scrolls up, and again once he is back at
  // the bottom.
  bool follow_ = true;
  bool adjusting_ = false;
};

}  // namespace backup
