#pragma once
// The documents of one owner in the documents database: the list with each row's permission and
// lock, adding files and scans, opening and saving them, editing, deleting, permissions and labels.
// Blobs travel between file and database a segment at a time. Returns outcomes; shows nothing.
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/db/dataset.h"
#include "core/dbhelpers.h"

// One stored document as the permissions window and the log comments see it.
struct TDocumento {
  int id = 0;
  QString Archivo, Descripcion;
  QDateTime Fecha;
  QString Tipo;  // "PAX", "VIS", "EMP", "SEG"
  int IdTipo1 = 0, IdTipo2 = 0;
  QString OriDoc;  // "ORI=DOC" from the documents window
  int IdEtiqueta = 0;
};

// The options of "Quien tiene permiso para ver este documento".
enum TPermisoOpcion { poTodos = 0, poMedicos = 1, poAdministrativos = 2, poPersonalizar = 3, poNadie = 4 };

struct TPermisos {
  int Opcion = poTodos;  // -1: not loaded (every save writes)
  QList<int> Usuarios;   // poPersonalizar: the allowed users
};

class TdmArchivos {
 public:
  TdmArchivos();
  ~TdmArchivos();
  TdmArchivos(const TdmArchivos&) = delete;
  TdmArchivos& operator=(const TdmArchivos&) = delete;

  // The owner whose documents are listed and to whom new ones are attached.
  QString pubTipo;
  int pubIdtipo1 = 0, pubIdtipo2 = 0, pubIdtipo3 = 0;
  QString pubPreComentario, pubPostComentario;
  QString Comentario;     // the last log comment built
  int FiltroEtiqueta = 0;  // 0: every label
  QString SexoPaciente;    // of the patient whose documents are listed ("H", "M"); read by CargaDocumentos
  void Initvar();

  // The list (no blob) with CALCSWPERMISO, CALCDESCPERMISO and CALCBLOQUEADO.
  db::DataSet IbqDocumentos;
  std::function<QDateTime()> Ahora = [] { return QDateTime::currentDateTime(); };
  // done and total bytes of the file being moved; called after each segment.
  using Progreso = std::function<void(qint64 hecho, qint64 total)>;

  bool CompruebaObjeto(QString* error) const;
  // Raises the conflict error when the patient or visit the documents belong to is gone.
  void ExigeDueno() const;
  // Loads the owner's documents (a patient's or visit's: the patient's and all its visits') and
  // selects the row with ID vId, or the first.
  bool CargaDocumentos(int vId, QString* error);
  // The selected row.
  bool HayFila() const;
  TDocumento DocumentoActual();
  bool PermitidoActual();
  bool BloqueadoActual();

  // Rules of one row.
  static void CalculaPermiso(const QList<int>& idusus, int usuarioId, bool medico, bool* permitido, QString* desc);
  static bool DocBloqueado(int limiteDias, const QDate& fecha, const QDate& hoy);
  // "Analítica" of file n of total: "Analítica (n/total)" when total > 1, cut to 255 and trimmed.
  static QString DescripcionParte(const QString& descripcion, int n, int total);
  // The save-as name: the stored extension appended when the chosen name's differs.
  static QString NombreGuardarComo(const QString& elegido, const QString& archivo);
  static QString FechaLog(const QDateTime& d);  // dd/mm/yy hh:nn
  static QString ParteDueno(const QString& tipo, int id1, int id2);

  // Files the paths for the owner in one transaction: every file with its permissions, or none.
  // Logs action 36 per document once stored. ids: the new documents' ids.
  bool AnadirArchivos(const QStringList& rutas, const QString& descripcion, int etiqueta, const TPermisos& permisos,
                      QString* error, const Progreso& progreso = {}, QList<int>* ids = nullptr);
  // A file filed by code (no permissions, label or log); the new id, 0 on failure.
  int GuardarArchivo(const QString& ruta, const QString& descripcion, QString* error);
  // A scan: JPEG bytes filed with ORIGEN "Escaner" and ARCHIVO nombre + ".jpg".
  int GuardarEscaner(const QByteArray& jpeg, const QString& nombre, const QString& descripcion, QString* error);

  // Reads the document's row again; "No se ha encontrado el documento." when it is gone.
  bool LocalizaDocumento(int id, TDocumento* d, QString* error);
  // Writes the description and label and the permissions when they changed (logging 36).
  bool Editar(const TDocumento& d, const QString& descripcion, int etiqueta, const TPermisos& nuevos,
              const TPermisos& viejos, QString* error);
  static QString MensajeBloqueado();
  static QString MensajeSinPermiso();
  // Posts a log row with the current user.
  static void Log(int accion, const QString& comentario);
  // Refuses a locked document unless the user is the administrator.
  static bool PuedeEliminar(bool bloqueado, QString* error);
  // Deletes the row (PERMISOS rows stay: ids are not reused) and logs the host's action when given.
  bool Eliminar(int id, int accionLog, const QString& comentarioLog, QString* error);
  bool PonEtiqueta(int id, int etiqueta, QString* error);

  // Writes the blob to the file, replacing it; refuses when the disk cannot hold it. A copy kept by the
  // user replaces the file only once it is whole and on disk; a temporary copy to open is written
  // straight to its file.
  bool EscribeDocumento(int id, const QString& destino, QString* error, const Progreso& progreso = {},
                        bool temporal = false);
  // Writes the document to the private temporary folder under its cleaned name, logs 37; the path.
  QString AbreDocumento(int id, QString* error, const Progreso& progreso = {});
  // The copy to open: the document written to the private temporary folder under its cleaned file
  // name; the path, or "" with the error. Logs nothing.
  QString CopiaTemporal(int id, const QString& archivo, QString* error, const Progreso& progreso = {});
  // Save as: logs 38.
  bool GuardarComo(int id, const QString& destino, QString* error, const Progreso& progreso = {});
  // The frame's comment for actions 37 and 38, posted with the current user.
  QString LogDocumento(const TDocumento& d, int accion);

  // Permissions.
  static QStringList CaptionsPermisos();  // "Todos", "Médicos", "Administrativos", "Personalizar", "Nadie"
  static bool LeePermisos(int id, TPermisos* p, QString* error);
  // The plain option a custom choice amounts to (an empty list counts as all and none), else poPersonalizar.
  static int OpcionEquivalente(const QList<bool>& medicos, const QList<bool>& otros);
  static bool MismosPermisos(const TPermisos& a, const TPermisos& b);
  // Writes the document's rows unless they are the stored ones. menu: a transaction of its own,
  // committed, and logged; otherwise the caller's documents transaction, logged by the caller.
  static bool GuardaPermisos(const TDocumento& d, const TPermisos& nuevos, const TPermisos& viejos, bool menu,
                             bool* escrito, QString* error);
  static void LogPermisos(const TDocumento& d, int opcion);
  // The active users a permission can name (doctors and administrative staff), by name.
  struct Usuario {
    int id = 0;
    QString nombre;
    bool medico = false;
  };
  static std::vector<Usuario> UsuariosPermisos();

  // Labels. COLOR holds blue, green, red from the high byte down; black is stored as 1.
  static int ColorGuardado(unsigned rgb);      // 0xRRGGBB -> COLOR
  static unsigned ColorPintado(int guardado);  // COLOR -> 0xRRGGBB
  static IdNombres Etiquetas();  // by name
  // The label's stored colour and name; false when it is gone.
  static bool LeeEtiqueta(int id, int* color, QString* nombre);
  // All the labels' rows, by name, into the window's dataset (on the documents transaction).
  static void AbreEtiquetas(db::DataSet& ds);
  static bool NuevaEtiqueta(const QString& nombre, int* id, QString* error);
  static bool RenombraEtiqueta(int id, const QString& nombre, QString* error);
  static bool EliminaEtiqueta(int id, QString* error);
  static bool ColorEtiqueta(int id, unsigned rgb, QString* error);

 private:
  int InsertaDocumento(const QString& origen, const QString& archivo, const QString& descripcion, int etiqueta,
                       const db::BlobRef& blob);
  int GuardaUno(const QString& origen, const QString& archivo, const QString& descripcion, QIODevice& datos,
                QString* error);
  bool CompruebaEspacio(const QStringList& rutas, QString* error);
};
