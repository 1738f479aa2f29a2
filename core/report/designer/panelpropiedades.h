#pragma once
// The properties of the selected object. Every edit is one undoable command on the template.
#include <QWidget>
#include <functional>

#include "core/report/designer/disenomodelo.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace diseno {

class PanelPropiedades : public QWidget {
  Q_OBJECT
 public:
  PanelPropiedades(DisenoPlantilla& modelo, QWidget* parent = nullptr);
  void SetObjeto(const RefObjeto& ref);  // invalid: nothing selected
  const RefObjeto& Objeto() const { return ref_; }
  // The datasets the field box offers.
  void SetDataSets(const QStringList& nombres);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Carga();
  // Applies one change to a copy of the object and pushes it.
  void Aplica(const std::function<void(report::ReportObject&)>& cambio);
  void Medida(QDoubleSpinBox* ed, double report::ReportObject::* campo);

  DisenoPlantilla& m_;
  RefObjeto ref_;
  bool cargando_ = false;
  QLabel* lbNombre_;
  QDoubleSpinBox *edLeft_, *edTop_, *edWidth_, *edHeight_;
  QPlainTextEdit* edTexto_;
  QPushButton* bbTexto_;
  QComboBox* cbDataSet_;
  QLineEdit* edCampo_;
  QPushButton* bbCampo_;
  QLineEdit *edOrigenDs_, *edOrigenCampo_;
  QFontComboBox* cbFuente_;
  QDoubleSpinBox* edTamano_;
  QCheckBox *ckNegrita_, *ckCursiva_, *ckSubrayado_, *ckTachado_;
  QComboBox *cbHAlign_, *cbVAlign_;
  QCheckBox *ckMarco_[4];
  QDoubleSpinBox *edGrosorMarco_, *edGrosorLinea_;
  QComboBox* cbFormato_;
  QLineEdit* edMascara_;
};

}  // namespace diseno
