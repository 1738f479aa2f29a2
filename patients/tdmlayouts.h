#pragma once
// The three kinds of layout built from the paragraph catalogue: report definitions (INFORMESCAB/LIN),
// print layouts (IMPRESOSCAB/LIN) and clinical histories (HISTCLICAB/LIN). One data module serves
// the three, driven by the table of what sets each kind apart. All on Tdm's main transaction.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/db/dataset.h"

enum class TipoLayout { Informes, Impresos, Histcli };

// What sets one kind apart: tables, texts and rules.
struct TLayoutKind {
  TipoLayout tipo;
  const char* clase;        // list and editor window names
  const char* claseEditor;
  const char* cab;        // header table
  const char* lin;        // line table
  const char* genCab;     // generators of the header and line IDs
  const char* genLin;
  QString caption;        // list window
  QString nota;           // note of the list
  QString grupoCab, grupoLin, leadLin;
  int longitud;           // name length
  bool recorta;           // names trimmed before posting
  QString basico;         // header created when the table is empty; "" none
  QString noEliminar, noRenombrar;
  QString pregunta;       // delete question, before the name
  QString tituloNuevo, tituloRenombrar;
  QString modificar;      // modify button
  QString captionEditor;  // editor caption, before the name
  QString notaEditor;
  int ordenBase;          // ORDEN of the first line: 0, or 1 for clinical histories
  bool conPagina() const { return tipo == TipoLayout::Impresos; }
  bool conTipo() const { return tipo == TipoLayout::Histcli; }
};

const TLayoutKind& LayoutKind(TipoLayout t);

// The clinical-history types 1..3; "" for any other value.
QString NombreTipoHistcli(int tipo);
// 1..3 for "Primero", "Todos", "Ultimo"; 0 for anything else.
int TipoHistcliDeNombre(const QString& nombre);

// One line of a layout as the editor shows it.
struct TEntradaLayout {
  QString nombre;       // paragraph name
  bool npage = false;   // print layouts: starts on a new page
  int tipo = 0;         // clinical histories: 1..3, 0 none
  bool operator==(const TEntradaLayout&) const = default;
};

class TdmLayouts {
 public:
  explicit TdmLayouts(TipoLayout tipo);
  ~TdmLayouts();
  TdmLayouts(const TdmLayouts&) = delete;
  TdmLayouts& operator=(const TdmLayouts&) = delete;

  const TLayoutKind& kind;
  db::DataSet IbdCab;       // headers ordered by name
  db::DataSet IbdLin;       // the current header's lines; CALCNOMBRE, and CALCTIPO for clinical histories
  db::DataSet IbqParrafos;  // the catalogue

  // Catalogue, headers (with the basic one when the table is empty and the kind has one) and lines.
  bool Abrir(QString* error);
  bool HayParrafos() { return IbqParrafos.Active() && !IbqParrafos.IsEmpty(); }
  bool HayCabecera() { return IbdCab.Active() && !IbdCab.IsEmpty(); }
  int IdCabecera();
  QString NombreCabecera();
  // Lines of the current header.
  void AbrirLineas();

  // The refusal for the current header (ID 1), or "".
  QString NoRenombrar();
  QString NoEliminar();
  // New header; false with an empty error when the name is empty. On the new row afterwards.
  bool Nuevo(const QString& nombre, QString* error);
  // False with an empty error when the name is empty or unchanged; the refusal for the basic one.
  bool Renombrar(const QString& nombre, QString* error);
  // The current header; its lines go with it.
  bool Eliminar(QString* error);

  // The editor's two sides: the lines in order, and every catalogue name not among them, sorted.
  std::vector<TEntradaLayout> Entradas();
  QStringList Disponibles(const std::vector<TEntradaLayout>& entradas);

  struct Guardado {
    bool ok = false;
    bool faltaTipo = false;     // clinical history row without type: nothing written
    QString error;              // the server's message
    QStringList noEncontrados;  // names skipped: no catalogue paragraph of that name
  };
  // Rewrites the current header's lines from the entries, as one unit committed with retained
  // context; a failure leaves the old lines and the transaction's other pending work as they were.
  Guardado Guardar(const std::vector<TEntradaLayout>& entradas);

 private:
  void AbrirCabeceras(const QString& nombre = {});
  // Posts a new header, or the current one renamed, and goes to it.
  bool GuardaNombre(bool nuevo, const QString& nombre, QString* error);
  int IdParrafo(const QString& nombre);
  // The header's lines as stored and as the list read them, as comparable texts.
  QStringList LineasGuardadas(db::Query& q, const QString& lin, int idcab) const;
  QStringList LineasLeidas();
  QString Normaliza(const QString& nombre) const;
};
