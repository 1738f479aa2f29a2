#pragma once
// The patient list's copy in memory of the columns it sorts and searches on, so that a search
// answers from memory instead of reading the table. Texts are held as the server's
// Windows-1252 bytes, compared and matched as the server does for columns without character set.
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace db {
class EventListener;
class Query;
class Transaction;
}  // namespace db

// What the list shows: every patient, or those matching the search text on the active column,
// in the order of that column.
struct TFiltroPac {
  enum class Tipo { Todos, Historia, Fecha, Contiene };
  QString col = QStringLiteral("HISTORIA");
  bool desc = false;
  Tipo tipo = Tipo::Todos;
  int historia = 0;
  QDate fecha;
  QString texto;
};

class TIndicePac {
 public:
  // The list's sortable columns, in its order.
  static const QStringList& Columnas();
  // The columns the copy reads, from a statement that may add " where ...".
  static QString SelectSql();
  // The server's answer: the keys only, in the list's order (ties by number).
  static std::vector<int> BuscaServidor(const TFiltroPac& f, db::Transaction& tr);
  static QString OrdenSql(const QString& col, bool desc);
  // CONTAINING folds only the ASCII letters for texts without character set.
  static unsigned char Pliega(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

  // Adds or replaces the patient of the current row of a query opened on SelectSql.
  void Pon(const db::Query& q);
  void Quita(int historia);
  bool Existe(int historia) const;
  // Builds the orders after the first load; Pon and Quita keep them afterwards.
  void Ordena();
  int Cuenta() const { return int(porHistoria_.size()); }
  std::vector<int> Busca(const TFiltroPac& f) const;
  // Memory held, in bytes.
  size_t Bytes() const;

 private:
  static constexpr int kTextos = 7;  // APPNOM, DNI, CP, POBLACION, PROVINCIA, TELEFONO, MOVIL
  static constexpr quint16 kNulo = 0xFFFF;
  static constexpr qint32 kSinFecha = INT32_MIN;
  struct Columna {
    std::vector<char> datos;
    std::vector<quint32> inicio;
    std::vector<quint16> largo;
    size_t basura = 0;
  };
  // Orders: 0 FNACI, 1 + i the text column i; HISTORIA is porHistoria_.
  int Orden(const QString& col) const;
  bool Menor(int orden, int a, int b) const;
  void InsertaEnOrdenes(int slot);
  void QuitaDeOrdenes(int slot);
  void PonTexto(int t, int slot, const char* p, int n, bool nulo);
  void Compacta(Columna& c);
  int Slot(int historia) const;
  std::vector<int> Recorre(int orden, bool desc, const std::function<bool(int)>& cumple) const;

  std::vector<int> historia_;  // per slot; 0 when free
  std::vector<qint32> fnaci_;
  Columna textos_[kTextos];
  std::vector<int> libres_;
  std::vector<std::pair<int, int>> porHistoria_;  // (historia, slot) by number
  std::vector<int> ordenes_[1 + kTextos];         // slots, ascending
  bool ordenado_ = false;
};

// The copy kept for the whole session: loaded on a worker thread with its own attachment,
// brought up to date by the list's own saves and by the changes other workstations make.
class TklIndicePac : public QObject {
  Q_OBJECT
 public:
  // Where other workstations' changes are read: the trail of PACIENTES (highest change id,
  // and the (id, historia) changes after an id). Unset, only the patients named are re-read.
  struct Cambios {
    std::function<qint64(db::Transaction&)> ultimo;
    std::function<bool(db::Transaction&, qint64, std::vector<std::pair<qint64, int>>*, QString*)> leer;
  };
  static void SetCambios(Cambios c);

  static TklIndicePac* Instancia();
  ~TklIndicePac() override;

  // Starts loading for the main database when there is no copy of it yet.
  void Inicia();
  // The copy of the main database, nullptr while it loads.
  const TIndicePac* Indice() const;
  bool Cargando() const { return cargando_; }
  // Waits for a load under way and takes its copy (tests, benchmark).
  bool EsperaCarga();
  // Re-reads those patients by key through the program's connection: stored, changed or gone.
  void Actualiza(const std::vector<int>& historias);
  // What the 'PACIENTES' event runs: the changes after the last one seen, plus the patients
  // named; a gap in the trail or an error reloads the whole copy.
  void RefrescarCambios(const std::vector<int>& historias = {});
  void Descarta();
  double MsCarga() const { return msCarga_; }
  qint64 UltimoCambio() const { return ultimoCambio_; }

 Q_SIGNALS:
  void Cambiado();

 private:
  explicit TklIndicePac(QObject* parent);
  void Adopta();
  void Une();
  // Listens for the event that other workstations' changes of patients post.
  void Escucha();
  std::unique_ptr<TIndicePac> indice_;
  QString ruta_;
  std::thread hilo_;
  std::mutex mutex_;
  std::unique_ptr<TIndicePac> cargado_;  // handed over by the worker
  bool terminado_ = false;
  qint64 cambioCargado_ = 0;
  double msCargado_ = 0;
  std::vector<int> pendientes_;  // own saves while loading
  bool cargando_ = false;
  double msCarga_ = 0;
  qint64 ultimoCambio_ = 0;
  std::set<qint64> vistos_, vistosCargados_;  // ids of the trail's recent changes already applied
  std::unique_ptr<db::EventListener> oyente_;
};
