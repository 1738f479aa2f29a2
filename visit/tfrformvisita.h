#pragma once
// The forms tab of the visit window: the practice's free-text forms filled with the data of the open
// visit, its patient and its doctor. Page one fills one form into an editor where it can still be
// corrected, and prints, previews or signs it; page two builds a list of forms, also from saved
// favourites, and previews them or sends them one by one to the signature tablet.
#include <QChar>
#include <QString>
#include <QWidget>
#include <functional>

class FormularioImpreso;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class Tdmv;
class TklRichEdit;

class TfrFormVisita : public QWidget {
  Q_OBJECT
 public:
  explicit TfrFormVisita(Tdmv& dm, QWidget* parent = nullptr);
  ~TfrFormVisita() override;

  // Set by the window.
  std::function<int()> IdVisita, Historia;
  std::function<QString()> Seguro, Medico;  // the texts of the visit's insurer and doctor combos
  // Stores a file as a document of the visit; false when it was not stored (the box was shown).
  std::function<bool(const QString& archivo, const QString& descripcion)> GuardaDocumento;

  // The tab was entered: the editor starts empty; the trees are built the first time.
  void Muestra();

  // ----- Page one.
  void TvFormulariosClick(QTreeWidgetItem* item);
  // Fills the current form of IbqFormularios into the editor (and Cds) with the visit's data.
  void RellenaFormulario();
  // A form is selected in the first tree; re-fills the editor when it is not the one loaded.
  bool CompruebaFormularioSeleccionado();
  void SbFormImpClick(bool ver);
  void Expandir(bool expandir);

  // ----- Page two.
  void AnadeSeleccion(QTreeWidgetItem* item);
  void CargaFavorito(const QString& nombre);
  void GuardarFavorito();
  void EliminarFavorito();
  void Limpiar();

  // ----- Printing several forms and signing. which "UNO" or "VARIOS"; mode 'F' signs, 'V' previews.
  void ImprimeFormularios(const QString& which, QChar mode);
  // Exports the prepared form as the PDF path, starts the signing program with it and files the
  // signed result as the settings say. False when the run of forms must stop.
  bool FirmaTableta(FormularioImpreso& impreso, const QString& path, const QString& formulario);

  int Cargado() const { return cargado_; }  // the form in the editor; 0 none

  QTabWidget* PcFormularios;
  QToolButton* SbExpandir;
  QToolButton* SbContraer;
  // Page one.
  QTreeWidget* TvFormularios;
  TklRichEdit* DbMemoFormularios;
  QCheckBox* CbImprimirLogo;
  QCheckBox* CbImprimirPie;
  QPushButton* SbFormImp;
  QPushButton* SbFormVer;
  QPushButton* SbFirmar;
  // Page two.
  QTreeWidget* TvFormuFirma;
  QListWidget* LvFavformu;
  QTreeWidget* LvFormuSel;  // caption = form name, column 1 = form ID
  QPushButton* BbLimpiar;
  QPushButton* BbVerFormularios;
  QPushButton* BbFirmarFormularios;
  QPushButton* BbGuardarFavorito;
  QPushButton* BbEliminarFavorito;

 private:
  bool CargaFormularios();
  QString NombreFormulario();  // NOMBRE of the current form of IbqFormularios
  QString Comentario(const QString& formulario);
  Tdmv& dm_;
  bool swCargadoTv = false;
  int cargado_ = 0;
};
