#pragma once
// The report texts: paragraph types (PARRAFOS), their templates (PLANTILLAS) with their order, and
// the page footer (CONFIG.PIE). Everything on Tdm's main transaction.
#include <QString>
#include <utility>
#include <vector>

#include "core/db/dataset.h"

class TdmParrafos {
 public:
  TdmParrafos();
  TdmParrafos(const TdmParrafos&) = delete;
  TdmParrafos& operator=(const TdmParrafos&) = delete;

  // The catalogue (ID above 0, by name); editable, NOMBRE trimmed and the ID drawn when posted.
  db::DataSet IbdParrafos;
  // The templates of one paragraph, by ORDEN and name; the same rules.
  db::DataSet IbdPlantillas;
  // The data-protection footer printed after each medical report: template 'LOPD' of the hidden
  // paragraph -1.
  db::DataSet IbdLopd;

  bool CargaParrafos(QString* error);
  // The paragraph types to choose from (ID above 0), by name.
  static std::vector<std::pair<int, QString>> Parrafos();
  // Appends a row with RECUPERA and ALER ".".
  bool NuevoParrafo(QString* error);
  // Before the editor opens: an ALER other than "S" and "." (NULL among them) is stored as ".".
  bool PreparaEdicion(QString* error);
  enum class Guardado { Hecho, SinNombre, Fallo };
  // Posts the row being edited or inserted, reloads the catalogue and stands on the saved name.
  Guardado GuardaParrafo(QString* error);
  void CancelaParrafo();

  // Where a paragraph type is used.
  struct Usos {
    int informes = 0, impresos = 0, visitas = 0, historias = 0;
    bool Alguno() const { return informes + impresos + visitas + historias > 0; }
    // "2 informe(s) 5 visita(s)": each count above 0 with its word, trimmed.
    QString Texto() const;
  };
  Usos CuentaUsos(int id);
  static bool EsAdministrador();
  // Deletes the paragraph type, its rows in the layouts and visits that use it and its templates,
  // as one unit; the activity log gets action 27 only when the deletion committed.
  bool EliminaParrafo(int id, const QString& nombre, const Usos& usos, QString* error);

  bool CargaPlantillas(int idParrafo, QString* error);
  bool HayPlantilla() const { return IbdPlantillas.Active() && !IbdPlantillas.IsEmpty(); }
  // A template named `nombre` (trimmed) with ORDEN 0, committed. An empty name does nothing: false
  // without an error.
  bool NuevaPlantilla(int idParrafo, const QString& nombre, QString* error);
  // The current template's new name, committed. An empty or unchanged name: false without an error.
  bool RenombraPlantilla(const QString& nombre, QString* error);
  // A copy of the current template (name, order and text), committed; the copy is current.
  bool DuplicaPlantilla(QString* error);
  bool EliminaPlantilla(QString* error);
  // The current template into Edit, for the text editor.
  bool EditaPlantilla(QString* error);
  // Posts a pending edit of the template and commits it. When refused nothing is left for a later
  // commit and the edit stays pending with the user's text.
  bool PostPlantilla(QString* error);
  void CancelaPlantilla();
  // The paragraph whose templates are loaded.
  int ParrafoPlantillas() const { return idParrafoPlantillas_; }

  // The templates of a paragraph for the order window: (ID, NOMBRE) by ORDEN.
  std::vector<std::pair<int, QString>> OrdenPlantillas(int idParrafo, QString* error);
  // ORDEN := position for each template ID, committed.
  bool GuardaOrden(const std::vector<int>& ids, QString* error);

  // Opens the data-protection footer; when missing, creates it with its paragraph ('Parrafo oculto'),
  // committed at once.
  bool CargaLopd(QString* error);
  // Posts a pending edit of the footer and commits it; refused, the same as PostPlantilla.
  bool GuardaLopd(QString* error);

  // The settings row (Tdm's), reopened for the footer editor.
  bool CargaPie(QString* error);
  // Posts the footer when it is being edited; *guardado says whether it was.
  bool GuardaPie(bool* guardado, QString* error);

 private:
  bool GuardaPlantilla(QString* error);
  int idParrafoPlantillas_ = 0;
};
