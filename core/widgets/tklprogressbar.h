#pragma once
// A progress bar that estimates the remaining time from its start and position. Without a layout
// on its parent it keeps itself along the parent's bottom edge.
#include <QDateTime>
#include <QProgressBar>
#include <functional>

class TklProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit TklProgressBar(QWidget* parent = nullptr);

  int Step() const { return step_; }
  void SetStep(int s) { step_ = s; }
  // Advances by Step; past the maximum it starts over from the minimum.
  virtual void StepIt();

  virtual void Start() { inicio_ = Clock(); }
  QDateTime Inicio() const { return inicio_; }
  // "Tiempo restante estimado 2 h 46 m 30 s"; empty at position 0.
  QString TiempoRestante() const;
  static QString TiempoRestante(qint64 elapsedMs, int maximum, int position);

  std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void KeepAtBottom();
  QDateTime inicio_;
  int step_ = 1;
};
