#pragma once
// The settings of the "Configuración" dialog: read from memory and their stores, checked, and
// written back to every store at once (CONFIG row, CONFIG2, "clinora.ini", then TklConfig).
#include <QByteArray>
#include <QFont>
#include <QString>
#include <vector>

#include "core/report/reportdata.h"
#include "core/tklsettings.h"

// Everything the dialog edits: a copy of the settings in memory, with those read where they are used.
struct TConfigValores {
  TklConfig cfg;
  TklIniValues ini;
  QFont fuenteParrafo, fuenteTitulo;
  TklSettingsUnkept otros;
  // The places of the settings table in this copy (read-only use on a const copy).
  TklSettingValues Vista() const;
};

// The tabs a double click in the visit journal may open, in list order.
const QStringList& PestanasDiarioVisitas();

class TdmConfig {
 public:
  // The values in use: memory, and the settings not kept there from their stores (the CONFIG row
  // reopened, CONFIG2, "clinora.ini"). Stores NumCopiasSeguridad when missing, and sets a CONFIG.LOPD
  // that is neither "S" nor "N" to "N".
  static bool Carga(TConfigValores& v, QString* error);
  // The signing program and the Firebird tools folder, when changed from `antes`, must be absolute
  // paths of an existing executable and folder (empty is allowed). "" when acceptable.
  static QString CompruebaRutas(const TConfigValores& v, const TConfigValores& antes);
  // The account suffix of provider 4 is empty or starts with "@". "" when acceptable.
  static QString CompruebaSms(const TConfigValores& v);
  // A ZIP password changed from `antes` holds printable ASCII only (what every archive tool opens).
  // One stored by an older release is left to the ZIP writer, which refuses it with its message.
  static QString CompruebaClaveZip(const TConfigValores& v, const TConfigValores& antes);
  // Writes the database stores in one transaction, then memory, then "clinora.ini". A failure of the
  // database leaves every store as it was; "clinora.ini" failing afterwards keeps the database and
  // memory saved. *error is the message to show.
  // With `antes` (the values shown) only the CONFIG2 keys changed from them are written, and one
  // that another workstation changed meanwhile is refused.
  static bool Guarda(const TConfigValores& v, QString* error, const TConfigValores* antes = nullptr);
  // A logo picture as stored: ".bmp" unchanged, ".jpg"/".jpeg" (any case) converted to a bitmap.
  static bool LeeLogo(const QString& fichero, QByteArray* bytes, QString* error);
  // Undoes a pending edit of the CONFIG row (leaving without saving).
  static void Cancela();
  // One real row for the label designer's preview: the latest visit with its patient (visit labels)
  // or the latest patient; no row when there is none.
  static bool FilaEtiquetaPrueba(bool visita, report::MemTable* fila, QString* error);
};

// The enabled test kinds (CONFIG2 rows 'configPruebas', global).
struct TPrueba {
  const char* nombre;
  const char* codigo;
};
const std::vector<TPrueba>& Pruebas();
class TdmConfigPruebas {
 public:
  // The codes stored in the rows of any user.
  static bool Carga(QStringList* codigos, QString* error);
  // Enables (one global row) or disables (the rows of every user) each kind whose state differs
  // from `antes`, the codes shown; the others stay as they are stored. Committed.
  static bool Guarda(const QStringList& codigos, const QStringList& antes, QString* error);
};
