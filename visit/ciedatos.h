#pragma once
// Coded diagnoses: the CIE-10 catalogue read as a tree (whole or by a word search), the visit's
// coded diagnoses in dmv.IbdCiepax, and the catalogue's maintenance. Outcomes only; the windows
// show the texts.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class Tdmv;

namespace cie {

// State index of a tree node: its icon and its drawing.
enum Estado { kCapitulo = 1, kSeccion = 2, kCodigo = 3, kCodigoValor = 7 };

struct Nodo {
  int estado = kCapitulo;
  int dato = 0;  // chapter or section: 0 after a full load, its ID after a search; code: CIEDIA.ID
  QString texto;
  std::vector<Nodo> hijos;
};

// "XIX FRACTURAS"; "12. HUESOS"; "  J45   ASMA" (four blanks before codes of 4 characters or more).
QString TextoCapitulo(int capitulo, const QString& desc);
QString TextoSeccion(int seccion, const QString& desc);
QString TextoCodigo(const QString& codigo, const QString& desc, bool sangria);

// Rows of the three catalogue tables.
int TotalCatalogo(Tdmv& dm);
// Chapters > sections > codes, in number order; codes of a missing section are left out.
bool CargaArbol(Tdmv& dm, std::vector<Nodo>* arbol, QString* error);
int CuentaNodos(const std::vector<Nodo>& arbol);

// The trimmed words of the search text.
QStringList PalabrasBusqueda(const QString& texto);
// " and (...)" for each word: its folded text in DESCLIMPIO or its upper case in CODIGO, as parameters.
QString CondicionPalabras(const QString& texto, std::vector<QVariant>* params);
// Codes whose folded description or upper-cased code holds every word, grouped under their
// chapter and section ("... NO encontrado" when that row is missing). *encontrados: codes found.
bool Busca(Tdmv& dm, const QString& texto, std::vector<Nodo>* arbol, int* encontrados, QString* error);

struct Diagnostico {
  bool existe = false;
  int id = 0;
  QString codigo, desc;
  bool conValor = false;  // NUM "1"
  int minimo = 0, maximo = 0;
};
Diagnostico DiagnosticoPorId(Tdmv& dm, int id);
Diagnostico DiagnosticoPorCodigo(Tdmv& dm, const QString& codigo);

// The visit's coded diagnoses (todas: every visit of the patient, by visit, newest first).
bool AbreDiagnosticosPaciente(Tdmv& dm, int visita, int historia, bool todas, QString* error);

// Codes catalogue entry id for the visit. A code that carries a value is not stored: *diag says so
// (conValor) and the caller asks for the value. *diag->existe false: the entry has gone.
bool CodificaDesdeArbol(Tdmv& dm, int id, int visita, int historia, Diagnostico* diag, QString* error);

struct Resultado {
  bool ok = false;
  QString aviso;  // a refusal for the user ("Info")
  QString error;  // a database error
};
// "El valor debe estar entre min y max" when the value is missing or out of range; empty when fine.
QString CompruebaValor(const Diagnostico& d, const QString& valor);
// Stores a coded diagnosis: alta appends a row for the visit, else edits the current row of
// IbdCiepax. NUM is the value for a code that carries one, else 0.
Resultado GuardaDiagnostico(Tdmv& dm, bool alta, const QString& codigo, const QString& valor, int visita,
                            int historia);
bool BorraDiagnostico(Tdmv& dm, QString* error);

// The user's menu rights leave the catalogue's maintenance ("Diagnósticos codificados").
bool AccesoMantenimiento(int usuario);

// ----- Catalogue maintenance (CIEDIA rows; chapters and sections).
struct Codigo {
  int id = 0;  // 0: new
  QString tipo = QStringLiteral("P"), codigo, desc;
  int capitulo = 0, seccion = 0;
  bool conValor = false;
  int minimo = 0, maximo = 0;
};
// The list: at most `maximo` codes holding every word of texto (as CondicionPalabras), by code; texts
// trimmed.
std::vector<Codigo> BuscaCodigos(const QString& texto, int maximo);
// Validates and stores; DESCLIMPIO is the folded description. An edit writes the fields that differ
// from `leido` (what the list showed) and is refused when another workstation changed them meanwhile.
Resultado GuardaCodigo(const Codigo& c, const Codigo* leido = nullptr);
// Refused while a patient has the code.
Resultado BorraCodigo(int id);
struct Grupo {
  int id = 0;  // 0: new
  int capitulo = 0, seccion = 0;  // seccion 0: a chapter
  QString desc;
};
// The chapters and the sections, by number; descriptions trimmed.
std::vector<Grupo> Capitulos();
std::vector<Grupo> Secciones();
Resultado GuardaGrupo(const Grupo& g, const Grupo* leido = nullptr);
// A chapter with sections or codes, or a section with codes, is refused.
Resultado BorraGrupo(const Grupo& g);

}  // namespace cie
