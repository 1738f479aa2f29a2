#pragma once
// A list of messages, each with an ok, information, warning or error icon (or none).
#include <QFrame>
#include <QIcon>
#include <array>

class QTreeWidget;

class TfrGridInfo : public QFrame {
  Q_OBJECT
 public:
  static constexpr int IMG_NONE = -1;
  static constexpr int IMG_OK = 0;
  static constexpr int IMG_INFO = 1;
  static constexpr int IMG_WARNING = 2;
  static constexpr int IMG_ERROR = 3;

  explicit TfrGridInfo(QWidget* parent = nullptr);

  QTreeWidget* ListView1;

  // Appends the line, selects it and scrolls it into view.
  void Add(int icono, const QString& txt);
  void AddOk(const QString& txt) { Add(IMG_OK, txt); }
  void AddInfo(const QString& txt) { Add(IMG_INFO, txt); }
  void AddWarning(const QString& txt) { Add(IMG_WARNING, txt); }
  void AddError(const QString& txt) { Add(IMG_ERROR, txt); }
  void AddNone(const QString& txt) { Add(IMG_NONE, txt); }
  void Clear();
  // Forces a full repaint after a long run of additions.
  void Fix();

  int Count() const;
  QString Text(int line) const;
  int ImageIndex(int line) const;
  // The frame's images; IMG_NONE gives a blank one of the same size, so texts line up.
  static QIcon Image(int index);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void AjustaColumna();
};
