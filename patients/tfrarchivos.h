#pragma once
// The document frame: lists one owner's documents and adds, opens, saves, edits, labels,
// restricts and deletes them. Hosts set the owner on Dm() and call CargaDocumentos.
#include <QStringList>
#include <functional>
#include <memory>

#include "core/widgets/marcodocumentos.h"
#include "patients/tdmarchivos.h"

class QColor;
class QIcon;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class TklComboBox;
class TklDBGrid;
class TklProgressBar;

class TfrArchivos : public MarcoDocumentos {
  Q_OBJECT
 public:
  explicit TfrArchivos(QWidget* parent = nullptr);
  ~TfrArchivos() override;

  TdmArchivos& Dm() { return *dm_; }
  bool swLastActionOk = false;

  QToolButton* SbAddArch;
  QToolButton* SbAddScan;
  QToolButton* SbGuardarComo;
  QToolButton* SbEditar;
  QToolButton* SbDelDoc;
  QToolButton* SbPermisos;
  TklComboBox* CbEtiquetas;
  TklDBGrid* DbGridDoc;
  QPlainTextEdit* MemoDescripcion;
  QMenu* PmEtiquetas;
  QAction* miEliminarEtiqueta;
  TklProgressBar* PbProgreso;

  void ColumnasVisita() override;
  void Muestra(const QString& tipo, int id1, int id2, int id3) override;
  void Repinta() override;
  bool UltimaAccionOk() const override { return swLastActionOk; }
  void AnadeArchivos(const QStringList& files) override { SbAddArchClick(files); }
  void AnadeEscaneo() override { SbAddScanClick(); }
  void EliminaBloqueable(
      int accionLog, const std::function<QString(const QString& fecha, const QString& archivo, const QString& descripcion)>& comentario) override;

  // The file dialog of "Guardar" for a document stored as `archivo`: the chosen name, "" when cancelled.
  static QString PreguntaGuardar(QWidget* parent, const QString& archivo);

  // Shared with the documents search: the label filter and the "Etiqueta" submenu (after its
  // "Eliminar etiqueta" and separator), the submenu's checks for a row's label, the save filter.
  static void LlenaEtiquetas(TklComboBox* cb, QMenu* menu, QObject* ctx, const std::function<void(int)>& asigna);
  static void MarcaEtiqueta(QMenu* menu, QAction* eliminar, int actual);
  static QString FiltroGuardar(const QString& archivo);
  // The picture of the "Visita" column for a patient's own documents: by the patient's sex, as the
  // patient list shows it.
  static QString IconoPaciente(const QString& sexo);
  // The pictures the documents search shares: the file's by its extension, the padlock of a locked
  // document, a letter on a coloured square.
  static QIcon IconoArchivo(const QString& archivo);
  static QIcon IconoCandado();
  static QIcon Insignia(QChar letra, const QColor& color);
  // Asks the desktop to open the copy of a document; says so when no program takes it.
  // A chosen name that exists asks before it is replaced.
  static bool ConfirmaReemplazo(const QString& nombre);

  void CargaDocumentos(int vId);
  // Fits untouched columns to their contents after a load.
  void AjustaColumnas();
  void CargaEtiquetas() override;
  bool GuardarArchivo(const QString& archivo, const QString& descripcion) override;
  // Files a scan (the scan window's "Guardar archivo").
  bool GuardarEscaner(const QByteArray& jpeg, const QString& nombre, const QString& descripcion);

  // files: already chosen (a drop); empty: the dialog asks.
  void SbAddArchClick(const QStringList& files = {});
  void SbAddScanClick();
  // accionLog > 0: logged with the comment once deleted.
  void SbDelDocClick(int accionLog = 0, const QString& comentarioLog = {});
  // The delete of the patient editor and the visit window: a locked document only for the
  // administrator; the host's action logged with the comment made for the selected document.
  void EliminaBloqueable(int accionLog, const std::function<QString(const TDocumento&)>& comentario);
  void SbEditarClick();
  void SbGuardarComoClick();
  void SbPermisosClick();
  void DbGridDocDblClick();
  void AsignaEtiqueta(int idEtiqueta);  // 0 removes it

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  bool CompruebaObjeto();
  // A row the user may act on, read again; false after telling why.
  bool DocumentoAccesible(TDocumento* d);
  TdmArchivos::Progreso Progreso();
  void FinProgreso();
  void PreparaMenu();
  std::unique_ptr<TdmArchivos> dm_;
};
