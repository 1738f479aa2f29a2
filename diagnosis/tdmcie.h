#pragma once
// The diagnosis catalogue: CIE-10 and personal chapters (CIECAP), sections (CIESEC) and diagnoses
// (CIEDIA), with the coded diagnoses of visits (CIEPAX) that follow renumbering, renaming and
// deleting, and the CIE-10 import. Works in a transaction of its own; outcomes only.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/db/database.h"
#include "diagnosis/cie10dat.h"

namespace diag {

// State index of a tree node: its kind and its icon.
enum Estado { kCapitulo = 1, kSeccion = 2, kDiagnostico = 3, kDiagnosticoValor = 7 };

struct Nodo {
  int estado = kCapitulo;
  int id = 0;  // the row's ID; 0 for a chapter or section "NO encontrado"
  QString texto;
  std::vector<Nodo> hijos;
};

struct Capitulo {
  int id = 0;  // 0: new
  int capitulo = 0;
  QString desc;
};
struct Seccion {
  int id = 0;
  int capitulo = 0, seccion = 0;
  QString desc;
};
struct Diagnostico {
  int id = 0;
  int capitulo = 0, seccion = 0;
  QString codigo, desc;
  bool conValor = false;  // NUM "1"
  int minimo = 0, maximo = 0;
};

struct Resultado {
  bool ok = false;
  QString aviso;          // a refusal to show
  bool atencion = false;  // the refusal's title is "¡ Atención !" (else "Info")
  QString error;          // a database error
};

// Tree labels.
QString TextoCapituloCie(int capitulo, const QString& desc);       // "X ENFERMEDADES ..."
QString TextoCapituloPersonal(int capitulo, const QString& desc);  // "30 MIS DIAGNOSTICOS"
QString TextoSeccion(int seccion, const QString& desc);            // "6. ENFERMEDADES ..."
QString TextoDiagnosticoCie(const QString& codigo, const QString& desc);  // "  J45   ASMA"
// "P01   DOLOR" and, with the range, "P01   DOLOR (0 - 10)".
QString TextoDiagnosticoPersonal(const Diagnostico& d, bool conRango);

// The search's condition for each word, its values as parameters: the folded word anywhere in
// DESCLIMPIO or the word in capitals anywhere in CODIGO, wildcards taken literally.
QString CondicionBusqueda(const QString& texto, std::vector<QVariant>* params);

}  // namespace diag

class Tdmcie {
 public:
  Tdmcie();
  ~Tdmcie();  // commits

  db::Transaction Ibt;  // read-committed, record versions, no wait

  // A chapter of the CIE-10 exists.
  bool HayCie();

  // ----- Trees
  bool CargaPersonales(std::vector<diag::Nodo>* arbol, QString* error);
  // Chapters, sections and diagnoses of the CIE-10.
  int TotalCie();
  // paso runs after each node.
  bool CargaCie(std::vector<diag::Nodo>* arbol, const std::function<void()>& paso, QString* error);
  // tipo 'C' or 'P': the diagnoses of that kind holding every word, under their chapter and section.
  bool Busca(QChar tipo, const QString& texto, std::vector<diag::Nodo>* arbol, int* encontrados, QString* error);

  // ----- Personal rows
  std::vector<diag::Capitulo> CapitulosPersonales();
  std::vector<diag::Seccion> SeccionesDe(int capitulo);
  // False when the row is gone.
  bool LeeCapitulo(int id, diag::Capitulo* c);
  bool LeeSeccion(int id, diag::Seccion* s);
  bool LeeDiagnostico(int id, diag::Diagnostico* d);

  // Validate and store as a personal row. An edit carries what was read (`leido`): a changed chapter
  // number moves its sections and diagnoses, a changed section moves its diagnoses, a changed code
  // renames the visits' coded diagnoses; a row another workstation changed or deleted is refused.
  diag::Resultado GuardaCapitulo(const diag::Capitulo& c, const diag::Capitulo* leido = nullptr);
  diag::Resultado GuardaSeccion(const diag::Seccion& s, const diag::Seccion* leido = nullptr);
  diag::Resultado GuardaDiagnostico(const diag::Diagnostico& d, const diag::Diagnostico* leido = nullptr);

  // Visit diagnoses that a delete takes with it.
  int CuentaPaxCapitulo(int capitulo);
  int CuentaPaxSeccion(int capitulo, int seccion);
  int CuentaPaxCodigo(const QString& codigo);
  // Each in one unit: the row, what hangs from it and their visit diagnoses.
  bool BorraCapitulo(const diag::Capitulo& c, QString* error);
  bool BorraSeccion(const diag::Seccion& s, QString* error);
  bool BorraDiagnostico(const diag::Diagnostico& d, QString* error);

  // ----- CIE-10 import
  // One warning line per personal chapter, section or code that the file also has.
  QStringList Colisiones(const std::vector<cie10::Registro>& registros);
  // Replaces the CIE-10 rows with the file's in one unit: on a failure the old catalogue stays.
  // progreso(n) after each record.
  bool Importa(const std::vector<cie10::Registro>& registros, const std::function<void(int)>& progreso, QString* error);
  // What the import window leaves when it closes: the main transaction committed.
  static void CierraImportacion();
  // The CIE-10 rows and the visit diagnoses left without a catalogue row.
  bool BorraCie(QString* error);
};
