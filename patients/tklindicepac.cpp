/*
 * Holds the patient list's searchable columns in memory and keeps that copy current for the
 * session. TIndicePac stores each patient in a slot: the key and birth date in parallel vectors,
 * and each text column as one byte buffer with an offset and a length per slot. It also keeps one
 * sorted vector of slots per sortable column, so Busca can walk them in list order. TklIndicePac
 * builds the copy on a worker thread and hands it over under mutex_ through a queued Adopta. After
 * that, it re-reads patients named by the program's own saves or found in the trail that the
 * PACIENTES event announces.
 */
#include "patients/tklindicepac.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <set>
#include <cstring>

#include "core/cambios.h"
#include "core/db/cp1252.h"
#include "core/db/events.h"
#include "core/db/query.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

namespace {

// Text columns of the copy, in the order of TIndicePac's text slots, and where they are in the list.
const char* const kNombresTexto[] = {"APPNOM", "DNI", "CP", "POBLACION", "PROVINCIA", "TELEFONO", "MOVIL"};
// Busca subtracts this from a QDate's Julian day to get the day count that fnaci_ holds raw from
// the row buffer.
const qint64 kJulianoIsc = QDate(1858, 11, 17).toJulianDay();

// The server compares texts as if the shorter one were padded with blanks.
int ComparaTexto(const char* a, int na, const char* b, int nb) {
  // Example: "AB" against "AB  " is 0; "AB" against "AB C" is -1, because 'C' sorts above the
  // blank that pads the shorter text.
  const int n = std::min(na, nb);
  const int c = std::memcmp(a, b, size_t(n));
  if (c) return c;
  // Only the longer text has bytes past n. If a is the longer one, a byte below the blank makes a
  // smaller; if b is the longer one, it makes a larger.
  const auto* rest = reinterpret_cast<const unsigned char*>(na > nb ? a : b);
  for (int i = n; i < std::max(na, nb); ++i)
    if (rest[i] != ' ') return (rest[i] < ' ') == (na > nb) ? -1 : 1;
  return 0;
}

// Plain scan for the pattern at each start position, folding the stored bytes as it goes. The
// pattern must be folded already and non-empty, because p[0] is read unguarded; Busca refuses an
// empty pattern before calling this.
bool Contiene(const unsigned char* s, int n, const QByteArray& patron) {
  const int m = int(patron.size());
  const auto* p = reinterpret_cast<const unsigned char*>(patron.constData());
  for (int i = 0; i + m <= n; ++i) {
    if (TIndicePac::Pliega(s[i]) != p[0]) continue;
    int k = 1;
    while (k < m && TIndicePac::Pliega(s[i + k]) == p[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

TklIndicePac::Cambios& FuenteCambios() {
  // Function-local static, so SetCambios can replace the default pair before any load or refresh
  // reads it.
  static TklIndicePac::Cambios c{UltimoCambioPacientes, LeerCambiosPacientes};
  return c;
}

// Changes are read again this far back, so that one whose transaction committed after later ones
// were read is still found; the ids seen in it are remembered.
constexpr qint64 kVentanaCambios = 500;

}  // namespace

const QStringList& TIndicePac::Columnas() {
  // HISTORIA is the key column; the other eight each have an order in TIndicePac.
  static const QStringList cols = {"HISTORIA", "APPNOM",    "FNACI",    "DNI",  "CP",
                                   "POBLACION", "PROVINCIA", "TELEFONO", "MOVIL"};
  return cols;
}

QString TIndicePac::SelectSql() {
  // The column order is what Pon relies on: field 0 is the key, field 1 the date, and fields 2 to
  // 8 the texts in kNombresTexto order.
  return QStringLiteral("select historia, fnaci, appnom, dni, cp, poblacion, provincia, telefono, movil from pacientes");
}

QString TIndicePac::OrdenSql(const QString& col, bool desc) {
  const QString dir = desc ? QStringLiteral(" desc") : QString();
  const QString c = col.toLower();
  if (c == QLatin1String("historia")) return QStringLiteral(" order by historia") + dir;
  // Ties are broken by the key in the same direction. Example: ("appnom", true) gives " order by
  // appnom desc, historia desc".
  return QStringLiteral(" order by ") + c + dir + QStringLiteral(", historia") + dir;
}

std::vector<int> TIndicePac::BuscaServidor(const TFiltroPac& f, db::Transaction& tr) {
  // Only a name found in Columnas is ever pasted into the statement; any other column gives an
  // empty result.
  if (!Columnas().contains(f.col.toUpper())) return {};
  QString sql = QStringLiteral("select historia from pacientes");
  db::Query q(tr);
  std::vector<QVariant> params;
  switch (f.tipo) {
    case TFiltroPac::Tipo::Todos: break;
    case TFiltroPac::Tipo::Historia:
      sql += QStringLiteral(" where historia=?");
      params.emplace_back(f.historia);
      break;
    case TFiltroPac::Tipo::Fecha:
      sql += QStringLiteral(" where fnaci=?");
      params.emplace_back(f.fecha);
      break;
    case TFiltroPac::Tipo::Contiene:
      // A substring search reads the whole table anyway: in table order and then sorted.
      sql += QStringLiteral(" where ") + f.col.toLower() + QStringLiteral(" containing ? plan sort (pacientes natural)");
      params.emplace_back(f.texto);
      break;
  }
  q.SetSql(sql + OrdenSql(f.col, f.desc));
  q.BindAll(params);
  std::vector<int> out;
  // The key is read directly from the row buffer as a 32-bit integer at field 0's offset.
  for (q.Open(); !q.Eof(); q.Next()) out.push_back(*reinterpret_cast<const qint32*>(q.RowBuffer() + q.FieldInfos()[0].offset));
  return out;
}

int TIndicePac::Slot(int historia) const {
  // INT_MIN as the second member makes the search land on the key's only pair, whatever its slot.
  auto it = std::lower_bound(porHistoria_.begin(), porHistoria_.end(), std::pair{historia, INT_MIN});
  return it != porHistoria_.end() && it->first == historia ? it->second : -1;
}

bool TIndicePac::Existe(int historia) const { return Slot(historia) >= 0; }

void TIndicePac::PonTexto(int t, int slot, const char* p, int n, bool nulo) {
  Columna& c = textos_[t];
  // The first text of a new slot grows the per-slot arrays, and those arrays start out null.
  // Replacing a text leaves the old bytes in datos and only counts them as garbage.
  if (size_t(slot) >= c.inicio.size()) {
    c.inicio.resize(size_t(slot) + 1, 0);
    c.largo.resize(size_t(slot) + 1, kNulo);
  } else if (c.largo[size_t(slot)] != kNulo) {
    c.basura += c.largo[size_t(slot)];
  }
  if (nulo) {
    c.largo[size_t(slot)] = kNulo;
  } else {
    c.inicio[size_t(slot)] = quint32(c.datos.size());
    c.largo[size_t(slot)] = quint16(n);
    c.datos.insert(c.datos.end(), p, p + n);
  }
  // Compaction runs only when more than 4096 bytes are garbage and they are over half the buffer.
  // Example: with 10000 bytes and 5001 garbage it compacts; with 3000 garbage it does not.
  if (c.basura > 4096 && c.basura * 2 > c.datos.size()) Compacta(c);
}

// Copies the live texts in slot order into a fresh buffer and moves each offset to the new place;
// null slots take no bytes.
void TIndicePac::Compacta(Columna& c) {
  std::vector<char> datos;
  datos.reserve(c.datos.size() - c.basura);
  for (size_t s = 0; s < c.inicio.size(); ++s) {
    if (c.largo[s] == kNulo) continue;
    const quint32 at = quint32(datos.size());
    datos.insert(datos.end(), c.datos.begin() + c.inicio[s], c.datos.begin() + c.inicio[s] + c.largo[s]);
    c.inicio[s] = at;
  }
  c.datos.swap(datos);
  c.basura = 0;
}

void TIndicePac::Pon(const db::Query& q) {
  const unsigned char* row = q.RowBuffer();
  const auto& fi = q.FieldInfos();
  auto nulo = [&](int i) { return *reinterpret_cast<const short*>(row + fi[size_t(i)].nullOffset) != 0; };
  const int historia = *reinterpret_cast<const qint32*>(row + fi[0].offset);
  int slot = Slot(historia);
  if (slot >= 0) {
    // The slot must leave the orders while its old values are still in place. QuitaDeOrdenes finds
    // it by binary search on those values.
    if (ordenado_) QuitaDeOrdenes(slot);
  } else {
    // A slot freed by Quita is reused before the arrays grow.
    if (!libres_.empty()) {
      slot = libres_.back();
      libres_.pop_back();
    } else {
      slot = int(historia_.size());
      historia_.push_back(0);
      fnaci_.push_back(kSinFecha);
    }
    historia_[size_t(slot)] = historia;
    // porHistoria_ stays sorted by key, which Slot's binary search and the HISTORIA walk in
    // Recorre both need.
    porHistoria_.insert(std::lower_bound(porHistoria_.begin(), porHistoria_.end(), std::pair{historia, slot}),
                        {historia, slot});
  }
  fnaci_[size_t(slot)] = nulo(1) ? kSinFecha : *reinterpret_cast<const qint32*>(row + fi[1].offset);
  for (int t = 0; t < kTextos; ++t) {
    const db::FieldInfo& f = fi[size_t(2 + t)];
    const unsigned char* p = row + f.offset;
    // A VarChar field starts with a 2-byte length. A fixed Char field is read at its full size,
    // and its blank padding compares equal in ComparaTexto.
    if (f.type == db::FieldType::VarChar)
      PonTexto(t, slot, reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const quint16*>(p), nulo(2 + t));
    else
      PonTexto(t, slot, reinterpret_cast<const char*>(p), f.size, nulo(2 + t));
  }
  // Before Ordena runs, the orders are not kept up to date; the first load only fills slots.
  if (ordenado_) InsertaEnOrdenes(slot);
}

void TIndicePac::Quita(int historia) {
  const int slot = Slot(historia);
  if (slot < 0) return;
  // The slot leaves the orders before its values are cleared, for the same reason as in Pon.
  if (ordenado_) QuitaDeOrdenes(slot);
  porHistoria_.erase(std::lower_bound(porHistoria_.begin(), porHistoria_.end(), std::pair{historia, slot}));
  // Setting each text to null counts its bytes as garbage, so a later PonTexto can compact them.
  for (int t = 0; t < kTextos; ++t) PonTexto(t, slot, nullptr, 0, true);
  historia_[size_t(slot)] = 0;
  fnaci_[size_t(slot)] = kSinFecha;
  libres_.push_back(slot);
}

bool TIndicePac::Menor(int orden, int a, int b) const {
  int c = 0;
  if (orden == 0) {
    // kSinFecha is INT32_MIN, so a missing date is below every real day.
    const qint32 fa = fnaci_[size_t(a)], fb = fnaci_[size_t(b)];  // no date sorts first
    c = fa < fb ? -1 : fa > fb ? 1 : 0;
  } else {
    const Columna& col = textos_[orden - 1];
    const quint16 la = col.largo[size_t(a)], lb = col.largo[size_t(b)];
    if (la == kNulo || lb == kNulo)
      c = (la == kNulo) == (lb == kNulo) ? 0 : la == kNulo ? -1 : 1;
    else
      c = ComparaTexto(col.datos.data() + col.inicio[size_t(a)], la, col.datos.data() + col.inicio[size_t(b)], lb);
  }
  // Equal values fall back to the key, so every slot has exactly one place in each order.
  // QuitaDeOrdenes depends on that to land exactly on the slot.
  return c ? c < 0 : historia_[size_t(a)] < historia_[size_t(b)];
}

// Called once after the bulk load. Trimming capacity first makes Bytes report what the copy really
// holds.
void TIndicePac::Ordena() {
  for (Columna& c : textos_) {
    c.datos.shrink_to_fit();
    c.inicio.shrink_to_fit();
    c.largo.shrink_to_fit();
  }
  historia_.shrink_to_fit();
  fnaci_.shrink_to_fit();
  porHistoria_.shrink_to_fit();
  for (int o = 0; o <= kTextos; ++o) {
    std::vector<int>& v = ordenes_[o];
    v.clear();
    v.reserve(porHistoria_.size());
    // Each order starts from porHistoria_ and is then sorted with Menor. Every order therefore
    // holds the same slots.
    for (const auto& [h, s] : porHistoria_) v.push_back(s);
    std::sort(v.begin(), v.end(), [this, o](int a, int b) { return Menor(o, a, b); });
  }
  ordenado_ = true;
}

void TIndicePac::InsertaEnOrdenes(int slot) {
  for (int o = 0; o <= kTextos; ++o) {
    std::vector<int>& v = ordenes_[o];
    v.insert(std::lower_bound(v.begin(), v.end(), slot, [this, o](int a, int b) { return Menor(o, a, b); }), slot);
  }
}

void TIndicePac::QuitaDeOrdenes(int slot) {
  for (int o = 0; o <= kTextos; ++o) {
    std::vector<int>& v = ordenes_[o];
    auto it = std::lower_bound(v.begin(), v.end(), slot, [this, o](int a, int b) { return Menor(o, a, b); });
    // The equality check keeps a slot from being removed if it is not at the found position.
    if (it != v.end() && *it == slot) v.erase(it);
  }
}

int TIndicePac::Orden(const QString& col) const {
  const QString c = col.toUpper();
  if (c == QLatin1String("FNACI")) return 0;
  for (int t = 0; t < kTextos; ++t)
    if (c == QLatin1String(kNombresTexto[t])) return 1 + t;
  // Any name that is not FNACI or a text column maps here, and Recorre then walks porHistoria_ by
  // key.
  return -1;  // HISTORIA
}

std::vector<int> TIndicePac::Recorre(int orden, bool desc, const std::function<bool(int)>& cumple) const {
  std::vector<int> out;
  auto take = [&](int slot) {
    // An empty filter takes every slot. The result holds keys, not slots.
    if (!cumple || cumple(slot)) out.push_back(historia_[size_t(slot)]);
  };
  if (orden < 0) {
    if (desc)
      for (auto it = porHistoria_.rbegin(); it != porHistoria_.rend(); ++it) take(it->second);
    else
      for (const auto& [h, s] : porHistoria_) take(s);
  } else {
    const std::vector<int>& v = ordenes_[orden];
    if (desc)
      for (auto it = v.rbegin(); it != v.rend(); ++it) take(*it);
    else
      for (int s : v) take(s);
  }
  return out;
}

std::vector<int> TIndicePac::Busca(const TFiltroPac& f) const {
  const int orden = Orden(f.col);
  switch (f.tipo) {
    case TFiltroPac::Tipo::Todos: return Recorre(orden, f.desc, {});
    case TFiltroPac::Tipo::Historia: return Existe(f.historia) ? std::vector<int>{f.historia} : std::vector<int>{};
    case TFiltroPac::Tipo::Fecha: {
      // An invalid date becomes kSinFecha, which the filter never matches, so the walk returns
      // nothing.
      const qint32 dia = f.fecha.isValid() ? qint32(f.fecha.toJulianDay() - kJulianoIsc) : kSinFecha;
      return Recorre(orden, f.desc, [&](int s) { return dia != kSinFecha && fnaci_[size_t(s)] == dia; });
    }
    case TFiltroPac::Tipo::Contiene: break;
  }
  // FNACI and HISTORIA have no text column to search in memory, and this path returns no rows.
  if (orden < 1) return {};
  bool exacto = true;
  QByteArray patron = db::ToCp1252(f.texto, &exacto);
  if (!exacto || patron.isEmpty()) return {};  // such a character is in no stored text
  // The pattern is folded once here, so Contiene only folds the stored bytes.
  for (char& ch : patron) ch = char(Pliega(static_cast<unsigned char>(ch)));
  // One pass over the texts in memory order, then the order of the column.
  const Columna& c = textos_[orden - 1];
  // Marks are indexed by slot. Recorre then emits the matches in the chosen column order and
  // direction.
  std::vector<char> marca(historia_.size(), 0);
  const auto* datos = reinterpret_cast<const unsigned char*>(c.datos.data());
  for (size_t s = 0; s < c.largo.size(); ++s)
    if (c.largo[s] != kNulo && Contiene(datos + c.inicio[s], c.largo[s], patron)) marca[s] = 1;
  return Recorre(orden, f.desc, [&](int s) { return marca[size_t(s)] != 0; });
}

size_t TIndicePac::Bytes() const {
  // Counts capacities rather than sizes, since that is the memory actually reserved.
  size_t n = historia_.capacity() * sizeof(int) + fnaci_.capacity() * sizeof(qint32) +
             porHistoria_.capacity() * sizeof(std::pair<int, int>) + libres_.capacity() * sizeof(int);
  for (const Columna& c : textos_)
    n += c.datos.capacity() + c.inicio.capacity() * sizeof(quint32) + c.largo.capacity() * sizeof(quint16);
  for (const std::vector<int>& v : ordenes_) n += v.capacity() * sizeof(int);
  return n;
}

// ---------------------------------------------------------------------------------------------

void TklIndicePac::SetCambios(Cambios c) { FuenteCambios() = std::move(c); }

TklIndicePac::TklIndicePac(QObject* parent) : QObject(parent) {}

// Joining here keeps the worker from writing into members of a destroyed object.
TklIndicePac::~TklIndicePac() { Une(); }

TklIndicePac* TklIndicePac::Instancia() {
  static QPointer<TklIndicePac> unico;
  // The instance is parented to the application object. QPointer becomes null if that object
  // deletes it, and the next call then makes a new one.
  if (!unico) unico = new TklIndicePac(QCoreApplication::instance());
  return unico;
}

void TklIndicePac::Une() {
  if (hilo_.joinable()) hilo_.join();
}

void TklIndicePac::Escucha() {
  // Only one listener exists at a time. Each posting of the event runs RefrescarCambios with no
  // named patients.
  if (oyente_) return;
  auto oyente = std::make_unique<db::EventListener>(Tdm->Ibdb, QStringList{QStringLiteral("PACIENTES")});
  QString error;
  if (!oyente->Start(&error)) return;  // without events the copy follows only this workstation's saves
  connect(oyente.get(), &db::EventListener::Posted, this, [this] { RefrescarCambios(); });
  oyente_ = std::move(oyente);
}

void TklIndicePac::Descarta() {
  // The listener goes first so no event refreshes a copy that is being dropped. The worker is
  // joined before its result fields are cleared.
  oyente_.reset();
  Une();
  indice_.reset();
  cargado_.reset();
  terminado_ = false;
  cargando_ = false;
  pendientes_.clear();
  ruta_.clear();
}

const TIndicePac* TklIndicePac::Indice() const {
  // The copy is only served while the connection is still open on the path it was loaded from.
  return Tdm && Tdm->Ibdb.Connected() && Tdm->Ibdb.Path() == ruta_ ? indice_.get() : nullptr;
}

void TklIndicePac::Inicia() {
  if (!Tdm || !Tdm->Ibdb.Connected()) return;
  // A repeat call for the same database does nothing while a copy exists or one is loading.
  if (Tdm->Ibdb.Path() == ruta_ && (indice_ || cargando_)) return;
  Descarta();
  ruta_ = Tdm->Ibdb.Path();
  cargando_ = true;
  // Path and credentials are copied so that the worker never reads the program's configuration or
  // ruta_.
  const QString user = klIni.FbUser, password = klIni.FbPassword, ruta = ruta_;
  hilo_ = std::thread([this, ruta, user, password] {
    QElapsedTimer t;
    t.start();
    auto ix = std::make_unique<TIndicePac>();
    qint64 cambio = 0;
    std::set<qint64> vistos;
    try {
      db::Database base;
      base.Open(ruta, user, password);
      db::Transaction tr(base, db::TxMode::Snapshot);  // the trail's position and the rows agree
      tr.Start();
      // The change id is read in the same snapshot as the rows. Any trail entry after it was made
      // after the rows the copy holds.
      if (FuenteCambios().ultimo) cambio = FuenteCambios().ultimo(tr);
      if (FuenteCambios().leer) {
        QString error;
        std::vector<std::pair<qint64, int>> ventana;
        // Ids in the last window are marked as seen, so the first refresh does not re-apply them.
        // A failed read here only leaves that set empty.
        if (FuenteCambios().leer(tr, std::max<qint64>(0, cambio - kVentanaCambios), &ventana, &error))
          for (const auto& c : ventana) vistos.insert(c.first);
      }
      db::Query q(tr, TIndicePac::SelectSql());
      for (q.Open(); !q.Eof(); q.Next()) ix->Pon(q);
      q.Close();
      tr.Commit();
      // Sorting runs after the commit, so the transaction is not held open during it.
      ix->Ordena();
    } catch (const std::exception&) {
      ix.reset();  // the list goes on searching on the server
    }
    {
      // The worker's results only pass through these fields under mutex_. Adopta reads them on the
      // object's own thread.
      std::lock_guard<std::mutex> lock(mutex_);
      cargado_ = std::move(ix);
      terminado_ = true;
      cambioCargado_ = cambio;
      vistosCargados_ = std::move(vistos);
      msCargado_ = t.nsecsElapsed() / 1e6;
    }
    // Queued onto this object's thread, so Adopta, the signal and every later change to indice_
    // happen on the main thread.
    QMetaObject::invokeMethod(this, [this] { Adopta(); }, Qt::QueuedConnection);
  });
}

void TklIndicePac::Adopta() {
  // This also covers a queued call that arrives after EsperaCarga has adopted the copy, or after
  // Descarta.
  if (!cargando_) return;
  // The database closed or changed while the copy was loading: the copy is of no use.
  if (!Tdm || !Tdm->Ibdb.Connected() || Tdm->Ibdb.Path() != ruta_) {
    Descarta();
    return;
  }
  std::unique_ptr<TIndicePac> ix;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!terminado_) return;
    terminado_ = false;
    ix = std::move(cargado_);
    ultimoCambio_ = cambioCargado_;
    vistos_ = std::move(vistosCargados_);
    msCarga_ = msCargado_;
  }
  // The worker has set terminado_, so this join only waits for its last few statements.
  Une();
  cargando_ = false;
  if (!ix) {
    ruta_.clear();  // a failed load is tried again at the next start
    return;
  }
  indice_ = std::move(ix);
  // The listener starts only once a copy exists. Saves that were queued during the load and trail
  // entries after the loaded change id are then applied together.
  Escucha();
  std::vector<int> pendientes;
  pendientes.swap(pendientes_);
  RefrescarCambios(pendientes);
  Q_EMIT Cambiado();
}

bool TklIndicePac::EsperaCarga() {
  if (cargando_) {
    Une();
    // Blocks the calling thread until the worker ends, then adopts its copy right away instead of
    // waiting for the queued call.
    Adopta();
  }
  return Indice() != nullptr;
}

void TklIndicePac::Actualiza(const std::vector<int>& historias) {
  if (historias.empty()) return;
  // While loading, keys are queued and applied by Adopta once the copy is in place.
  if (cargando_) {
    pendientes_.insert(pendientes_.end(), historias.begin(), historias.end());
    return;
  }
  if (!Indice()) return;
  try {
    // Uses the program's main transaction. One statement is re-bound for each key, and a key with
    // no row is removed from the copy.
    db::Query q(Tdm->Ibt, TIndicePac::SelectSql() + QStringLiteral(" where historia=?"));
    for (int h : historias) {
      q.Bind(0, h);
      q.Open();
      if (q.Eof())
        indice_->Quita(h);
      else
        indice_->Pon(q);
      q.Close();
    }
  } catch (const std::exception&) {
    // Any error drops the copy and starts a full reload.
    Descarta();
    Inicia();
  }
}

void TklIndicePac::RefrescarCambios(const std::vector<int>& historias) {
  if (!Indice()) {
    // With no copy and no load under way, the keys are dropped; the next load reads them anyway.
    if (cargando_) pendientes_.insert(pendientes_.end(), historias.begin(), historias.end());
    return;
  }
  std::vector<int> leer = historias;
  if (FuenteCambios().leer) {
    std::vector<std::pair<qint64, int>> cambios;
    QString error;
    bool ok = false;
    try {
      Tdm->Ibt.StartIfNeeded();
      // The read starts kVentanaCambios before the last id seen. An entry committed late, with an
      // id lower than some already read, is then still found.
      ok = FuenteCambios().leer(Tdm->Ibt, std::max<qint64>(0, ultimoCambio_ - kVentanaCambios), &cambios, &error);
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {  // read everything again
      Descarta();
      Inicia();
      return;
    }
    for (const auto& [id, h] : cambios) {
      // Ids already applied are skipped. Only new ones add their patient and move ultimoCambio_
      // forward.
      if (!vistos_.insert(id).second) continue;
      leer.push_back(h);
      ultimoCambio_ = std::max(ultimoCambio_, id);
    }
    // Ids below the next read's start can no longer come back. Example: with ultimoCambio_ at
    // 1200, the next read starts at 700, and only ids from 700 up are kept.
    vistos_.erase(vistos_.begin(), vistos_.lower_bound(ultimoCambio_ - kVentanaCambios));
  }
  std::sort(leer.begin(), leer.end());
  // Each patient is re-read once, however often it appears in the saves and the trail.
  leer.erase(std::unique(leer.begin(), leer.end()), leer.end());
  Actualiza(leer);
  if (!leer.empty()) Q_EMIT Cambiado();
}
