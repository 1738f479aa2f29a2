#pragma once
// The clinical-history tab of the visit window: the patient's paragraphs across all visits composed
// by a clinical-history layout, shown in an editor where they can be corrected, and previewed,
// printed or written as a PDF into a password ZIP.
#include <QChar>
#include <QString>
#include <QWidget>
#include <functional>

#include "visit/tdmv.h"

class QCheckBox;
class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class TklRichEdit;
namespace report {
struct ReportTemplate;
}

class TfrHistcli : public QWidget {
  Q_OBJECT
 public:
  explicit TfrHistcli(Tdmv& dm, QWidget* parent = nullptr);

  // Set by the window.
  std::function<int()> IdVisita;
  std::function<int()> Historia;
  std::function<int()> HistoriaPredeterminada;  // the user's default layout (MEDICOS.IDHISTCLI)

  // Rebuilds the layout list: the layouts the user has not hidden, by name.
  void CargaListaHistorias();
  // The tab was entered: selects the default layout, else the first, and composes.
  void Muestra();
  // Composes the history of the selected layout into Cds and the editor; logs action 18. Does
  // nothing while a composition or a print runs. False when a box stopped it.
  bool ComponeHistoriaClinica();
  // 'V' preview, 'I' print, 'P' password ZIP on the desktop, of the text as it stands in the editor.
  void ImprimeHistoriaClinica(QChar modo);
  void Personalizar();

  int IdSeleccionada() const;  // 0: none
  QString NombreSeleccionada() const;
  bool Ocupado() const { return ocupado_; }
  QString ComentarioLog() const;  // "HIST=h VISITA=v HC=name"

  // The composed body as rich text; datos: a data line before each entry.
  static QByteArray Texto(const Tdmv::HistoriaClinica& h, bool datos, bool alternativo);
  // The template HistoriaClinica.fr3 with its header moved right by the setting.
  static bool CargaPlantilla(report::ReportTemplate& tpl, int desplazamiento, QString* error = nullptr);

  QListWidget* LvHistoriasClinicas;
  QMenu* PumHistorias;
  QAction* miPersonalizarHc;
  QCheckBox* CbHistcliSolomio;
  QCheckBox* CbHistcliDatos;
  QPushButton* BbRecargarHc;
  QPushButton* BbVerHc;
  QPushButton* BbImprimirHc;
  QPushButton* BbZipHc;
  TklRichEdit* DbMemoHistcli;

 private:
  void ActualizaBotones();
  bool Compone();
  void Imprime(QChar modo);
  Tdmv& dm_;
  bool cargada_ = false;
  bool ocupado_ = false;
};
