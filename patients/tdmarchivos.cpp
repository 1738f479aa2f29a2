/*
 * Stores and serves the documents attached to patients, visits and other owners in the documents
 * database. The owner is set in pubTipo and pubIdtipo1..3 before use. CargaDocumentos then lists
 * that owner's documents in IbqDocumentos, whose calculated fields say for each row whether the
 * current user may open it and whether it is locked against deletion. Saving checks sizes and disk
 * room, streams each file into a blob, inserts its row and permissions, and confirms the owner
 * still exists, all in one unit; reading streams the blob back to a file. Tag names and colours
 * and the permission rows are kept here as well, and successful actions are logged through
 * PostLog.
 */
#include "patients/tdmarchivos.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <optional>

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "patients/tdmpax.h"

namespace {

constexpr qint64 kMargenDisco = 16LL * 1024 * 1024;  // room the database needs besides the bytes

// With no configuration, the user counts as id 0 and is not a doctor.
int UsuarioId() { return klConfig ? klConfig->Usuario.Id : 0; }
bool UsuarioMedico() { return klConfig && klConfig->Usuario.MedicoSw; }

// Rounds up to whole megabytes: 1 byte gives "1", 1048576 gives "1" and 1048577 gives "2".
QString Mb(qint64 bytes) { return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)); }

// This is the message shown for a failed save; clase is the error's class name and texto its
// message.
QString ErrorGuardar(const QString& clase, const QString& texto) {
  return QStringLiteral("Ha ocurrido un error al intentar guardar este documento.\n\nTipo : %1\nTexto : %2")
      .arg(clase, texto);
}

// Runs f on the documents transaction and commits it as one unit; refused, nothing of it is left
// pending. A write held by another workstation is told as the usual conflict.
bool Unidad(const std::function<void()>& f, QString* error) {
  return TransactionUnit(
      Tdm->IbtDoc,
      [&f] {
        try {
          f();
        } catch (const db::Error& x) {
          if (db::IsConflict(x)) throw db::ConflictError();
          throw;
        }
      },
      error);
}

// The folder of a database on this machine; "" for one on a server ("host:/path").
QString CarpetaLocal(const QString& path) {
  const qsizetype colon = path.indexOf(QLatin1Char(':'));
  // A colon past the second character marks a server path: "host:/path" has it at 4 and gives "".
  // A drive path such as "C:/db/doc.fdb" has it at 1 and gives "C:/db", and a path with no colon
  // also counts as local.
  if (colon > 1) return {};
  return QFileInfo(path).absolutePath();
}

}  // namespace

TdmArchivos::TdmArchivos() : IbqDocumentos(Tdm->IbtDoc) {
  IbqDocumentos.AddCalcField(QStringLiteral("CALCSWPERMISO"), db::FieldType::Boolean);
  IbqDocumentos.AddCalcField(QStringLiteral("CALCDESCPERMISO"), db::FieldType::VarChar);
  IbqDocumentos.AddCalcField(QStringLiteral("CALCBLOQUEADO"), db::FieldType::Boolean);
  // For each row it is given, one query reads that document's permission rows, so filling the list
  // costs one extra query per document.
  IbqDocumentos.OnCalcFields = [this](db::DataSet& ds) {
    db::Query q(Tdm->IbtDoc, QStringLiteral("select idusu from permisos where iddoc=?"));
    q.Bind(0, ds.FieldByName("ID").AsInt());
    q.Open();
    QList<int> idusus;
    for (; !q.Eof(); q.Next()) idusus << q.Fields(0).AsInt();
    bool permitido = true;
    QString desc;
    CalculaPermiso(idusus, UsuarioId(), UsuarioMedico(), &permitido, &desc);
    ds.FieldByName("CALCSWPERMISO").SetValue(permitido);
    ds.FieldByName("CALCDESCPERMISO").SetString(desc);
    // The delete limit in days comes from the security settings; a limit of 0, or no
    // configuration, never locks a document.
    const int limite = klConfig ? klConfig->Seguridad.DocBorrar : 0;
    ds.FieldByName("CALCBLOQUEADO").SetValue(DocBloqueado(limite, ds.FieldByName("FECHA").AsDate(), Ahora().date()));
  };
}

TdmArchivos::~TdmArchivos() = default;

// Clearing the owner makes CompruebaObjeto refuse until a new owner is set.
void TdmArchivos::Initvar() {
  pubTipo.clear();
  pubIdtipo1 = pubIdtipo2 = pubIdtipo3 = 0;
}

// A type and ID1 are always required, and a visit ("VIS") also needs ID2; only the first missing
// one is reported.
bool TdmArchivos::CompruebaObjeto(QString* error) const {
  QString e;
  if (pubTipo.isEmpty())
    e = QStringLiteral("No esta definida el TIPO del objeto.");
  else if (pubIdtipo1 == 0)
    e = QStringLiteral("No esta definido el ID1 del objeto.");
  else if (pubTipo == QLatin1String("VIS") && pubIdtipo2 == 0)
    e = QStringLiteral("No esta definido el ID2 del objeto.");
  if (error) *error = e;
  return e.isEmpty();
}

// A document of a patient or visit deleted meanwhile would be left to whoever gets that number next.
void TdmArchivos::ExigeDueno() const {
  bool existe = true;
  // A patient is checked by history, and a visit must still belong to the same history; owners of
  // any other type pass unchecked.
  if (pubTipo == QLatin1String("PAX"))
    existe = Tdmpax::ExisteHistoria(pubIdtipo1);
  else if (pubTipo == QLatin1String("VIS"))
    existe = ExecMain(QStringLiteral("select 1 from visitas where id=? and historia=?"), {pubIdtipo2, pubIdtipo1});
  if (!existe) throw db::ConflictError();
}

bool TdmArchivos::CargaDocumentos(int vId, QString* error) {
  QString sql = QStringLiteral(
      "select ARCHIVO, DESCRIPCION, FECHA, DOCUMENTOS.ID, ORIGEN,TIPO,IDTIPO1,IDTIPO2,IDETIQUETA,NOMBRE,COLOR "
      "from DOCUMENTOS left outer join ETIQUETAS on DOCUMENTOS.IDETIQUETA=ETIQUETAS.ID");
  SqlParams params;
  // For a patient or a visit, the list takes both patient and visit documents of the history in
  // pubIdtipo1, so a visit's documents appear next to the patient's. Other types must match both
  // type and ID1.
  if (pubTipo == QLatin1String("PAX") || pubTipo == QLatin1String("VIS")) {
    sql += QStringLiteral(" where (tipo='VIS' or tipo='PAX') and idtipo1=?");
  } else {
    sql += QStringLiteral(" where tipo=? and idtipo1=?");
    params.push_back(pubTipo);
  }
  params.push_back(pubIdtipo1);
  // A FiltroEtiqueta of 0 means documents with any tag are listed.
  if (FiltroEtiqueta != 0) {
    sql += QStringLiteral(" and idetiqueta=?");
    params.push_back(FiltroEtiqueta);
  }
  // Documents are listed by id, highest first.
  sql += QStringLiteral(" order by documentos.id desc");
  return Try(error, [&] {
    // The sex is cleared first, so an owner that is not a patient or visit, or an unknown history,
    // leaves it empty.
    SexoPaciente.clear();
    if (pubTipo == QLatin1String("PAX") || pubTipo == QLatin1String("VIS")) {
      db::Query q(Tdm->Ibt);
      if (ExecSql(q, QStringLiteral("select sexo from pacientes where historia=?"), {pubIdtipo1}))
        SexoPaciente = q.Fields(0).AsString().trimmed();
    }
    Tdm->IbtDoc.StartIfNeeded();
    IbqDocumentos.Open(sql, params);
    // The row with id vId becomes current when it is present; otherwise, or when vId is 0, the
    // first row does.
    if (vId == 0 || !IbqDocumentos.Locate(QStringLiteral("ID"), vId)) IbqDocumentos.First();
  });
}

// Every *Actual reader checks this first, so a closed or empty list gives defaults instead of
// reading a field.
bool TdmArchivos::HayFila() const { return IbqDocumentos.Active() && !IbqDocumentos.IsEmpty(); }

TDocumento TdmArchivos::DocumentoActual() {
  TDocumento d;
  if (!HayFila()) return d;
  auto f = [this](const char* n) { return IbqDocumentos.FieldByName(n); };
  d.id = f("ID").AsInt();
  d.Archivo = f("ARCHIVO").AsString();
  d.Descripcion = f("DESCRIPCION").AsString();
  d.Fecha = f("FECHA").AsDateTime();
  d.Tipo = f("TIPO").AsString();
  d.IdTipo1 = f("IDTIPO1").AsInt();
  d.IdTipo2 = f("IDTIPO2").AsInt();
  d.IdEtiqueta = f("IDETIQUETA").AsInt();
  return d;
}

bool TdmArchivos::PermitidoActual() {
  return HayFila() && IbqDocumentos.FieldByName("CALCSWPERMISO").AsVariant().toBool();
}

bool TdmArchivos::BloqueadoActual() {
  return HayFila() && IbqDocumentos.FieldByName("CALCBLOQUEADO").AsVariant().toBool();
}

// Rows are read in order, and a later group row overrides an earlier one: -3 is "Nadie", -2 is
// non-doctors and -1 is doctors. Any other value is a user id; the first such id makes the list
// personal and denies access until a row matches the user. For example, with rows {5,7}, user 7 is
// allowed and user 9 is not, and both are described as "Personalizado". With no rows at all,
// everyone is allowed.
void TdmArchivos::CalculaPermiso(const QList<int>& idusus, int usuarioId, bool medico, bool* permitido, QString* desc) {
  bool p = true;
  QString d = QStringLiteral("Todos");
  bool personal = false;
  for (int u : idusus) {
    if (u == -3) {
      p = false;
      d = QStringLiteral("Nadie");
    } else if (u == -2) {
      p = !medico;
      d = QStringLiteral("Administrativos");
    } else if (u == -1) {
      p = medico;
      d = QStringLiteral("Médicos");
    } else {
      if (!personal) {
        personal = true;
        p = false;
        d = QStringLiteral("Personalizado");
      }
      if (u == usuarioId) {
        p = true;
        break;
      }
    }
  }
  // User -1 is allowed whatever the rows say; only the permission flag changes, not the
  // description.
  if (usuarioId == -1) p = true;
  *permitido = p;
  *desc = d;
}

bool TdmArchivos::DocBloqueado(int limiteDias, const QDate& fecha, const QDate& hoy) {
  // A document is locked when its date is at least the limit away from today, in either direction.
  // With a limit of 30, a document 30 days old is locked and one 29 days old is not; a limit of 0
  // or an invalid date never locks.
  return limiteDias > 0 && fecha.isValid() && qAbs(fecha.daysTo(hoy)) >= limiteDias;
}

QString TdmArchivos::DescripcionParte(const QString& descripcion, int n, int total) {
  QString d = descripcion.trimmed();
  // Parts of a multi-file save are numbered: "Informe" as part 2 of 3 gives "Informe (2/3)", while
  // a single file keeps the trimmed text. The result is cut to 255 characters.
  if (total > 1) d += QStringLiteral(" (%1/%2)").arg(n).arg(total);
  return d.left(255).trimmed();
}

QString TdmArchivos::NombreGuardarComo(const QString& elegido, const QString& archivo) {
  const QString ext = QFileInfo(archivo).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(archivo).suffix();
  const QString propia = QFileInfo(elegido).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(elegido).suffix();
  // The document's extension is added unless the chosen name already ends in it: "copia" for
  // "a.pdf" gives "copia.pdf", "copia.pdf" stays as it is, and "copia.txt" gives "copia.txt.pdf".
  // The comparison is case-sensitive.
  return propia == ext ? elegido : elegido + ext;
}

QString TdmArchivos::FechaLog(const QDateTime& d) { return d.toString(QStringLiteral("dd/MM/yy hh:mm")); }

// Builds the owner part of a log comment; an unknown type gives an empty part.
QString TdmArchivos::ParteDueno(const QString& tipo, int id1, int id2) {
  if (tipo == QLatin1String("PAX")) return QStringLiteral("HIST=%1").arg(id1);
  if (tipo == QLatin1String("VIS")) return QStringLiteral("HIST=%1 VISITA=%2").arg(id1).arg(id2);
  if (tipo == QLatin1String("EMP")) return QStringLiteral("EP=%1").arg(id1);
  if (tipo == QLatin1String("SEG")) return QStringLiteral("SEG=%1").arg(id1);
  return {};
}

int TdmArchivos::InsertaDocumento(const QString& origen, const QString& archivo, const QString& descripcion,
                                  int etiqueta, const db::BlobRef& blob) {
  // The id is taken from the generator before the insert so that the caller can use it for the
  // permission rows.
  const int id = int(db::GenId(Tdm->IbtDoc, QStringLiteral("IDDOCUMENTOS")));
  db::Query q(Tdm->IbtDoc, QStringLiteral(
                               "insert into documentos (id,documento,origen,archivo,descripcion,fecha,indice,tipo,"
                               "idtipo1,idtipo2,idtipo3,idetiqueta) values (?,?,?,?,?,?,0,?,?,?,0,?)"));
  // The owner fields come from the pub* members, and indice and idtipo3 are always written as 0.
  q.BindAll({id, QVariant::fromValue(blob), origen, archivo, descripcion, Ahora(), pubTipo, pubIdtipo1, pubIdtipo2,
             etiqueta});
  q.Execute();
  return id;
}

bool TdmArchivos::CompruebaEspacio(const QStringList& rutas, QString* error) {
  // This is the largest blob the database's page size allows, and each file must fit within it on
  // its own.
  const qint64 maximo = db::MaxBlobSize(db::PageSize(Tdm->IbtDoc));
  qint64 total = 0;
  for (const QString& r : rutas) {
    const QFileInfo fi(r);
    // Every file is checked before any is written, so one bad path rejects the whole batch.
    if (!fi.isFile() || !fi.isReadable()) {
      *error = QStringLiteral("No se puede leer el fichero \"%1\". No se ha guardado ningún documento.").arg(r);
      return false;
    }
    if (fi.size() > maximo) {
      *error = QStringLiteral(
                   "El fichero \"%1\" ocupa %2 MB y la base de datos de documentos admite como máximo %3 MB por "
                   "documento. No se ha guardado ningún documento.")
                   .arg(fi.fileName(), Mb(fi.size()), QString::number(maximo / (1024 * 1024)));
      return false;
    }
    total += fi.size();
  }
  // Free space is checked only for a database on this machine, and only when its volume can be
  // read; a server path skips the check.
  const QString carpeta = CarpetaLocal(Tdm->IbdbDoc.Path());
  if (!carpeta.isEmpty()) {
    const QStorageInfo disco(carpeta);
    // The sum of all files plus the 16 MB margin must fit: three 10 MB files need 46 MB free.
    if (disco.isValid() && disco.bytesAvailable() < total + kMargenDisco) {
      *error = QStringLiteral(
                   "No hay espacio suficiente en el disco de la base de datos de documentos: se necesitan %1 MB y "
                   "quedan %2 MB. No se ha guardado ningún documento.")
                   .arg(Mb(total + kMargenDisco), QString::number(disco.bytesAvailable() / (1024 * 1024)));
      return false;
    }
  }
  return true;
}

bool TdmArchivos::AnadirArchivos(const QStringList& rutas, const QString& descripcion, int etiqueta,
                                 const TPermisos& permisos, QString* error, const Progreso& progreso,
                                 QList<int>* ids) {
  QString e;
  // An empty list of paths fails with an empty message, because CompruebaObjeto passed and set e
  // to "".
  if (!CompruebaObjeto(&e) || rutas.isEmpty()) {
    if (error) *error = e;
    return false;
  }
  QList<TDocumento> nuevos;
  try {
    // The whole batch shares one unit, so every file, row and permission is committed together.
    db::UnitOfWork unit(Tdm->IbtDoc, db::UnitEnd::Hard);
    if (!CompruebaEspacio(rutas, &e)) {
      if (error) *error = e;
      return false;
    }
    // An option of -1 tells GuardaPermisos there are no earlier rows to compare against, as with a
    // new document.
    const TPermisos ninguno{-1, {}};
    for (int n = 1; n <= rutas.size(); ++n) {
      QFile f(rutas[n - 1]);
      if (!f.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("No se puede leer el fichero \"%1\": %2").arg(rutas[n - 1], FileErrorText(f, FileAccess::Read)),
                        QStringLiteral("EFOpenError"));
      const qint64 total = f.size();
      const db::BlobRef blob = db::WriteBlob(Tdm->IbtDoc, f, [&](qint64 hecho) {
        if (progreso) progreso(hecho, total);
      });
      TDocumento d;
      d.Archivo = QFileInfo(rutas[n - 1]).fileName();
      d.Descripcion = DescripcionParte(descripcion, n, int(rutas.size()));
      d.Fecha = Ahora();
      d.Tipo = pubTipo;
      d.IdTipo1 = pubIdtipo1;
      d.IdTipo2 = pubIdtipo2;
      d.id = InsertaDocumento(QStringLiteral("Archivo"), d.Archivo, d.Descripcion, etiqueta, blob);
      bool escrito = false;
      // Called with menu set to false, so the permissions join this unit and are logged below,
      // after the commit.
      if (!GuardaPermisos(d, permisos, ninguno, false, &escrito, &e)) throw db::Error(e, QStringLiteral("EDatabaseError"));
      nuevos << d;
    }
    // The owner is checked once, after all the inserts and just before the commit.
    ExigeDueno();
    unit.Commit();
  } catch (const db::Error& x) {
    if (error) *error = ErrorGuardar(x.ClassName(), x.Message());
    return false;
  } catch (const std::exception& x) {
    if (error) *error = ErrorGuardar(QStringLiteral("Exception"), QString::fromUtf8(x.what()));
    return false;
  }
  // Logging and the returned ids come only after a successful commit, so a failed batch leaves no
  // log entries.
  for (const TDocumento& d : nuevos) {
    LogPermisos(d, permisos.Opcion);
    if (ids) *ids << d.id;
  }
  return true;
}

int TdmArchivos::GuardaUno(const QString& origen, const QString& archivo, const QString& descripcion, QIODevice& datos,
                          QString* error) {
  int id = 0;
  QString clase = QString::fromLatin1(db::kServerError);  // a refused commit comes from the server
  QString texto;
  const bool ok = TransactionUnit(
      Tdm->IbtDoc,
      [&] {
        try {
          const db::BlobRef blob = db::WriteBlob(Tdm->IbtDoc, datos);
          // The file name and description are cut to 255 characters, and the description is
          // trimmed first.
          id = InsertaDocumento(origen, archivo.left(255), descripcion.trimmed().left(255), 0, blob);
          ExigeDueno();
        } catch (const db::Error& x) {
          // A database error reports its own class name; any other failure keeps the server class.
          clase = x.ClassName();
          throw;
        }
      },
      &texto);
  if (ok) return id;
  if (error) *error = ErrorGuardar(clase, texto);
  return 0;
}

int TdmArchivos::GuardarArchivo(const QString& ruta, const QString& descripcion, QString* error) {
  QString e;
  // Only this file's size and the disk room for it are checked before the file is opened.
  if (!CompruebaObjeto(&e) || !CompruebaEspacio({ruta}, &e)) {
    if (error) *error = e;
    return 0;
  }
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = ErrorGuardar(QStringLiteral("EFOpenError"), QStringLiteral("No se puede leer el fichero \"%1\": %2").arg(ruta, FileErrorText(f, FileAccess::Read)));
    return 0;
  }
  return GuardaUno(QStringLiteral("Archivo"), QFileInfo(ruta).fileName(), descripcion, f, error);
}

int TdmArchivos::GuardarEscaner(const QByteArray& jpeg, const QString& nombre, const QString& descripcion, QString* error) {
  QString e;
  if (!CompruebaObjeto(&e)) {
    if (error) *error = e;
    return 0;
  }
  if (jpeg.isEmpty()) {
    if (error) *error = QStringLiteral("No hay ningún documento para guardar.");
    return 0;
  }
  QBuffer b;
  b.setData(jpeg);
  b.open(QIODevice::ReadOnly);
  // A scan is named after the trimmed name plus ".jpg".
  return GuardaUno(QStringLiteral("Escaner"), nombre.trimmed() + QStringLiteral(".jpg"), descripcion, b, error);
}

bool TdmArchivos::LocalizaDocumento(int id, TDocumento* d, QString* error) {
  try {
    db::Query q(Tdm->IbtDoc);
    // When no row has that id, the caller gets a not-found message rather than an exception.
    if (!ExecSql(q,
                 QStringLiteral("select id,archivo,descripcion,fecha,tipo,idtipo1,idtipo2,idetiqueta from documentos "
                                "where id=?"),
                 {id})) {
      if (error) *error = QStringLiteral("No se ha encontrado el documento.");
      return false;
    }
    d->id = id;
    d->Archivo = q.FieldByName("ARCHIVO").AsString();
    d->Descripcion = q.FieldByName("DESCRIPCION").AsString();
    d->Fecha = q.FieldByName("FECHA").AsDateTime();
    d->Tipo = q.FieldByName("TIPO").AsString();
    d->IdTipo1 = q.FieldByName("IDTIPO1").AsInt();
    d->IdTipo2 = q.FieldByName("IDTIPO2").AsInt();
    d->IdEtiqueta = q.FieldByName("IDETIQUETA").AsInt();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool TdmArchivos::Editar(const TDocumento& d, const QString& descripcion, int etiqueta, const TPermisos& nuevos,
                         const TPermisos& viejos, QString* error) {
  bool escrito = false;
  const bool ok = Unidad(
      [&] {
        // Only what the user changed is written, and never over another workstation's change of it.
        if (!ExecDocs(QStringLiteral("select id from documentos where id=?"), {d.id})) throw db::ConflictError();
        // Each update matches exactly one row only while the column still holds the value that was
        // read, or already holds the new one; any other count is treated as a conflict and aborts
        // the whole unit. The parameters are the new value, the id, the value read and the new
        // value again, for the in (?,?) pair.
        const auto escribe = [&d](const QString& sql, const QVariant& nuevo, const QVariant& leido) {
          db::Query q(Tdm->IbtDoc);
          ExecSql(q, sql, {nuevo, d.id, leido, nuevo});
          if (q.RowsAffected() != 1) throw db::ConflictError();
        };
        // The comparison uses the cut text, so a description that differs only after character 255
        // writes nothing.
        const QString nueva = descripcion.left(255);
        if (nueva != d.Descripcion)
          escribe(
              QStringLiteral("update documentos set descripcion=? where id=? and coalesce(descripcion,'') in (?,?)"),
              nueva, d.Descripcion);
        if (etiqueta != d.IdEtiqueta)
          escribe(QStringLiteral("update documentos set idetiqueta=? where id=? and coalesce(idetiqueta,0) in (?,?)"),
                  etiqueta, d.IdEtiqueta);
        QString e;
        // Permissions are written in the same unit as the other changes, and their log entry waits
        // for the commit.
        if (!GuardaPermisos(d, nuevos, viejos, false, &escrito, &e))
          throw db::Error(e, QStringLiteral("EDatabaseError"));
      },
      error);
  if (!ok) return false;
  if (escrito) LogPermisos(d, nuevos.Opcion);
  return true;
}

QString TdmArchivos::MensajeBloqueado() {
  return QStringLiteral("Debido a la configuración de seguridad este documento no se puede eliminar.");
}

QString TdmArchivos::MensajeSinPermiso() {
  return QStringLiteral("No tiene permisos para acceder a este documento.\n"
                        "Si cree que esto es incorrecto, contacte con el administrador.");
}

void TdmArchivos::Log(int accion, const QString& comentario) { PostLog(accion, comentario); }

bool TdmArchivos::PuedeEliminar(bool bloqueado, QString* error) {
  // User -1 can still delete a locked document.
  if (bloqueado && UsuarioId() != -1) {
    if (error) *error = MensajeBloqueado();
    return false;
  }
  return true;
}

bool TdmArchivos::Eliminar(int id, int accionLog, const QString& comentarioLog, QString* error) {
  // The log entry is posted only after the delete commits, and only for an action above 0.
  if (!Unidad([id] { ExecDocs(QStringLiteral("delete from documentos where id=?"), {id}); }, error)) return false;
  if (accionLog > 0) PostLog(accionLog, comentarioLog);
  return true;
}

bool TdmArchivos::PonEtiqueta(int id, int etiqueta, QString* error) {
  return Unidad(
      [&] {
        ExecDocs(QStringLiteral("update documentos set idetiqueta=? where id=?"), {etiqueta, id});
      },
      error);
}

bool TdmArchivos::EscribeDocumento(int id, const QString& destino, QString* error, const Progreso& progreso,
                                   bool temporal) {
  try {
    db::Query q(Tdm->IbtDoc);
    if (!ExecSql(q, QStringLiteral("select documento from documentos where id=?"), {id})) {
      if (error) *error = QStringLiteral("No se ha encontrado el documento.");
      return false;
    }
    const db::BlobRef blob = q.Fields(0).AsBlobRef();
    // A null blob counts as 0 bytes and produces an empty file.
    const qint64 total = q.Fields(0).IsNull() ? 0 : db::BlobLength(Tdm->IbtDoc, blob);
    // Only the destination's volume is checked, and only when it can be read.
    const QStorageInfo disco(QFileInfo(destino).absolutePath());
    if (disco.isValid() && disco.bytesAvailable() < total) {
      if (error)
        *error = QStringLiteral("No hay espacio suficiente en el disco para guardar el documento: se necesitan %1 MB y "
                                "quedan %2 MB.")
                     .arg(Mb(total), QString::number(disco.bytesAvailable() / (1024 * 1024)));
      return false;
    }
    QSaveFile guardado(destino);
    QFile directo(destino);
    // A copy to open is written in place with QFile, while a save goes through QSaveFile, which
    // replaces the destination only on commit; a failed save therefore leaves any earlier file
    // whole.
    QFileDevice& f = temporal ? static_cast<QFileDevice&>(directo) : guardado;
    const auto falla = [&] {
      if (error) *error = QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(destino, FileErrorText(f, FileAccess::Write));
      if (temporal) directo.remove();
      return false;
    };
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return falla();
    // A copy to open is a patient's document: for this user's eyes only.
    if (temporal && !directo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return falla();
    try {
      if (!q.Fields(0).IsNull())
        db::ReadBlob(Tdm->IbtDoc, blob, f, [&](qint64 hecho) {
          if (progreso) progreso(hecho, total);
        });
    } catch (...) {
      // A file error is reported as a write failure; any other failure removes a partial temporary
      // copy and is rethrown.
      if (f.error() != QFileDevice::NoError) return falla();  // the disk, not the database, said no
      if (temporal) directo.remove();  // no half document left to open
      throw;
    }
    // The temporary copy is only flushed, while the saved copy must commit for the save to
    // succeed.
    if (!(temporal ? directo.flush() : guardado.commit())) return falla();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

QString TdmArchivos::AbreDocumento(int id, QString* error, const Progreso& progreso) {
  TDocumento d;
  if (!LocalizaDocumento(id, &d, error)) return {};
  const QString destino = CopiaTemporal(id, d.Archivo, error, progreso);
  // The open is logged only when the copy was actually written.
  if (!destino.isEmpty()) LogDocumento(d, 37);
  return destino;
}

QString TdmArchivos::CopiaTemporal(int id, const QString& archivo, QString* error, const Progreso& progreso) {
  const QString carpeta = ProcessTempFolder(error);
  if (carpeta.isEmpty()) return {};
  // The stored name is cleaned before it is used in the process's temporary folder; since the file
  // is opened with Truncate, opening a document with the same name again overwrites the earlier
  // copy.
  const QString destino = QDir(carpeta).filePath(CleanFileName(archivo));
  return EscribeDocumento(id, destino, error, progreso, true) ? destino : QString();
}

bool TdmArchivos::GuardarComo(int id, const QString& destino, QString* error, const Progreso& progreso) {
  TDocumento d;
  if (!LocalizaDocumento(id, &d, error) || !EscribeDocumento(id, destino, error, progreso)) return false;
  LogDocumento(d, 38);
  return true;
}

QString TdmArchivos::LogDocumento(const TDocumento& d, int accion) {
  // The comment holds an optional prefix, the owner, the date, the file and the description, then
  // an optional suffix; it is also kept in Comentario for the caller.
  QString c = pubPreComentario.isEmpty() ? QString() : pubPreComentario + QLatin1Char(' ');
  c += ParteDueno(d.Tipo, d.IdTipo1, d.IdTipo2);
  c += QStringLiteral(" FECHA=%1 ARCH=%2 DES=%3").arg(FechaLog(d.Fecha), d.Archivo, d.Descripcion);
  if (!pubPostComentario.isEmpty()) c += QLatin1Char(' ') + pubPostComentario;
  Comentario = c;
  PostLog(accion, c);
  return c;
}

std::vector<TdmArchivos::Usuario> TdmArchivos::UsuariosPermisos() {
  std::vector<Usuario> v;
  db::Query q(Tdm->Ibt);
  // Lists active users whose type is not 'G', sorted by name; a user of type 'M' counts as a
  // doctor.
  for (ExecSql(q, QStringLiteral("select id,nombre,tipo from medicos where tipo<>'G' and activo='S' order by nombre"));
       !q.Eof(); q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString(), q.Fields(2).AsString() == QLatin1String("M")});
  return v;
}

QStringList TdmArchivos::CaptionsPermisos() {
  return {QStringLiteral("Todos"), QStringLiteral("Médicos"), QStringLiteral("Administrativos"),
          QStringLiteral("Personalizar"), QStringLiteral("Nadie")};
}

bool TdmArchivos::LeePermisos(int id, TPermisos* p, QString* error) {
  p->Opcion = poTodos;
  p->Usuarios.clear();
  return Try(error, [&] {
    db::Query q(Tdm->IbtDoc);
    ExecSql(q, QStringLiteral("select idusu from permisos where iddoc=?"), {id});
    for (; !q.Eof(); q.Next()) {
      const int u = q.Fields(0).AsInt();
      if (u == -3)
        p->Opcion = poNadie;
      else if (u == -2)
        p->Opcion = poAdministrativos;
      else if (u == -1)
        p->Opcion = poMedicos;
      else {
        p->Opcion = poPersonalizar;
        p->Usuarios << u;
      }
    }
  });
}

// Maps which doctors and which other users are ticked to an option. An empty list counts as both
// all and none, so two empty lists give poTodos, and so does an empty doctor list with every other
// user ticked.
int TdmArchivos::OpcionEquivalente(const QList<bool>& medicos, const QList<bool>& otros) {
  auto all = [](const QList<bool>& l) { return std::all_of(l.begin(), l.end(), [](bool b) { return b; }); };
  auto none = [](const QList<bool>& l) { return std::none_of(l.begin(), l.end(), [](bool b) { return b; }); };
  if (all(medicos) && all(otros)) return poTodos;
  if (all(medicos) && none(otros)) return poMedicos;
  if (none(medicos) && all(otros)) return poAdministrativos;
  if (none(medicos) && none(otros)) return poNadie;
  return poPersonalizar;
}

bool TdmArchivos::MismosPermisos(const TPermisos& a, const TPermisos& b) {
  if (a.Opcion != b.Opcion) return false;
  // Outside Personalizar, the option alone decides; for Personalizar, the user lists are compared
  // as well, regardless of order.
  if (a.Opcion != poPersonalizar) return true;
  if (a.Usuarios.size() != b.Usuarios.size()) return false;
  return std::all_of(a.Usuarios.begin(), a.Usuarios.end(), [&](int u) { return b.Usuarios.contains(u); });
}

bool TdmArchivos::GuardaPermisos(const TDocumento& d, const TPermisos& nuevos, const TPermisos& viejos, bool menu,
                                 bool* escrito, QString* error) {
  *escrito = false;
  // Unchanged permissions write nothing and leave escrito false.
  if (MismosPermisos(nuevos, viejos)) return true;
  try {
    std::optional<db::UnitOfWork> unit;  // from the menu a unit of its own, else part of the caller's
    if (menu) unit.emplace(Tdm->IbtDoc, db::UnitEnd::Hard);
    // The rows are replaced only while they still say what the user saw (a new document has none).
    if (viejos.Opcion >= 0) {
      // The stored rows are read again and compared with the ones the user saw; any difference
      // ends in a conflict.
      TPermisos guardados;
      QString e;
      if (!LeePermisos(d.id, &guardados, &e)) throw db::Error(e, QStringLiteral("EDatabaseError"));
      if (!MismosPermisos(guardados, viejos)) throw db::ConflictError();
    }
    // The rows are replaced as a whole, by deleting all of them and inserting the new ones;
    // poTodos is stored as no rows at all.
    ExecDocs(QStringLiteral("delete from permisos where iddoc=?"), {d.id});
    QList<int> filas;
    switch (nuevos.Opcion) {
      case poMedicos: filas = {-1}; break;
      case poAdministrativos: filas = {-2}; break;
      case poNadie: filas = {-3}; break;
      case poPersonalizar: filas = nuevos.Usuarios; break;
      default: break;
    }
    for (int u : filas) ExecDocs(QStringLiteral("insert into permisos (iddoc,idusu) values (?,?)"), {d.id, u});
    if (unit) unit->Commit();
  } catch (const db::Error& x) {
    // Only db::Error is caught here, and its message comes from db::SaveMessage.
    if (error) *error = db::SaveMessage(x);
    return false;
  }
  *escrito = true;
  // From the menu, the log follows this method's own commit; otherwise the caller logs after
  // committing its own unit.
  if (menu) LogPermisos(d, nuevos.Opcion);
  return true;
}

void TdmArchivos::LogPermisos(const TDocumento& d, int opcion) {
  QString c = ParteDueno(d.Tipo, d.IdTipo1, d.IdTipo2);
  c += QStringLiteral(" FECHA=%1 ARCH=%2 PERM=%3 DES=%4")
           .arg(FechaLog(d.Fecha), d.Archivo, CaptionsPermisos().value(opcion).left(5), d.Descripcion);
  if (!d.OriDoc.isEmpty()) c += QLatin1Char(' ') + d.OriDoc;
  PostLog(36, c);
}

int TdmArchivos::ColorGuardado(unsigned rgb) {
  // Swaps the first and third bytes, so 0x112233 is stored as 0x332211, and ColorPintado swaps
  // them back. A result of 0 is stored as 1, so black comes back as 0x010000.
  const int c = int(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return c == 0 ? 1 : c;
}

unsigned TdmArchivos::ColorPintado(int guardado) {
  // Only the low 24 bits of the stored value are used.
  const unsigned c = unsigned(guardado) & 0xFFFFFF;
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

IdNombres TdmArchivos::Etiquetas() {
  return LeeIdNombres(Tdm->IbtDoc, QStringLiteral("select id,nombre from etiquetas order by nombre"));
}

bool TdmArchivos::LeeEtiqueta(int id, int* color, QString* nombre) {
  db::Query q(Tdm->IbtDoc);
  // An unknown id returns false and leaves color and nombre unchanged.
  if (!ExecSql(q, QStringLiteral("select color,nombre from etiquetas where id=?"), {id})) return false;
  *color = q.Fields(0).AsInt();
  *nombre = q.Fields(1).AsString();
  return true;
}

void TdmArchivos::AbreEtiquetas(db::DataSet& ds) {
  // The documents transaction is started first, as CargaDocumentos does before opening its list.
  Tdm->IbtDoc.StartIfNeeded();
  ds.Open(QStringLiteral("select * from etiquetas order by nombre"));
}

bool TdmArchivos::NuevaEtiqueta(const QString& nombre, int* id, QString* error) {
  int n = 0;
  if (!Unidad(
          [&] {
            // The id and the insert share one unit, and the new id is handed back only after the
            // commit; the name is trimmed and cut to 50 characters.
            n = int(db::GenId(Tdm->IbtDoc, QStringLiteral("IDETIQUETAS")));
            ExecDocs(QStringLiteral("insert into etiquetas (id,nombre,color) values (?,?,16777215)"),
                     {n, nombre.trimmed().left(50)});
          },
          error))
    return false;
  if (id) *id = n;
  return true;
}

bool TdmArchivos::RenombraEtiqueta(int id, const QString& nombre, QString* error) {
  return Unidad(
      [&] {
        ExecDocs(QStringLiteral("update etiquetas set nombre=? where id=?"), {nombre.trimmed().left(50), id});
      },
      error);
}

bool TdmArchivos::EliminaEtiqueta(int id, QString* error) {
  return Unidad([&] { ExecDocs(QStringLiteral("delete from etiquetas where id=?"), {id}); }, error);
}

bool TdmArchivos::ColorEtiqueta(int id, unsigned rgb, QString* error) {
  return Unidad(
      [&] {
        ExecDocs(QStringLiteral("update etiquetas set color=? where id=?"), {ColorGuardado(rgb), id});
      },
      error);
}
