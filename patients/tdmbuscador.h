#pragma once
// The paragraph search: which report paragraphs (RESULTADOS, rich text in MEMO) hold some words or
// a phrase, within a range of creation dates and optionally one doctor, one paragraph kind and one
// patient. The search runs on an attachment of its own, so that a worker thread can run it while
// the window goes on; it reports rows as it finds them and stops when asked.
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

enum class ModoBusqueda { TodasLasPalabras, AlgunaPalabra, FraseExacta };

struct CriteriosBusqueda {
  QString texto;
  ModoBusqueda modo = ModoBusqueda::TodasLasPalabras;
  QDate desde, hasta;  // both days whole
  int medico = 0;      // 0: every doctor
  int parrafo = 0;     // 0: every kind
  int historia = 0;    // 0: every patient
};

struct ParrafoEncontrado {
  int idres = 0, medico = 0, parrafo = 0, visita = 0;
  QDate fecha;
  QString memo;  // the first 100 characters of the plain text
};

// Where the search attaches: the main database as Tdm reached it.
struct ConexionBusqueda {
  QString path, user, password;
  static ConexionBusqueda Principal();  // Tdm's main database
};

class TdmBuscador {
 public:
  // The entries to look for, upper-cased: the trimmed phrase as one, or the words between blanks.
  static QStringList Palabras(const QString& texto, ModoBusqueda modo);
  // Whether the plain text holds every entry (all words, the phrase) or one of them (any word),
  // as substrings and without regard to letter case.
  static bool Contiene(const QString& texto, const QStringList& palabras, ModoBusqueda modo);

  // The criteria lists: doctors ('M', active or not) and paragraph kinds (ID above 0), by name.
  static bool CargaListas(std::vector<std::pair<int, QString>>* medicos,
                          std::vector<std::pair<int, QString>>* parrafos, QString* error);

  struct Avisos {
    std::function<void(int total)> total;                     // paragraphs to examine
    std::function<void(const ParrafoEncontrado&)> encontrado;  // a match, oldest first
    std::function<void(int examinados)> avance;                // after each paragraph
  };
  // Examines the paragraphs oldest first on its own attachment and read-only transaction. Stops
  // before the next paragraph once `cancelar` is set (*cancelado true). False with *error when the
  // database failed; what was reported until then stands.
  static bool Busca(const ConexionBusqueda& con, const CriteriosBusqueda& c, const std::atomic<bool>& cancelar,
                    const Avisos& avisos, bool* cancelado, QString* error);
};
