/*
 * Gathers what the visit window's forms tab needs outside its widgets: the fill-in data of the
 * current visit, the folder and file names of the PDFs for tablet signing, and the named favourite
 * lists of forms in favformu. Favourite writes go through MainUnit and reads through Try, so a
 * database failure ends up in the optional error text.
 */
#include "visit/formulariosvisita.h"

#include <QDir>
#include <QFileInfo>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "visit/tdmv.h"

DatosFormulario DatosFormularioVisita(Tdmv& dm, const QString& seguro, const QString& medico) {
  DatosFormulario d;
  d.ahora = dm.Ahora();
  // Patient and visit data are filled only when their datasets are open and on a row, and the
  // doctor comes from the visit's MEDICO. seguro and medico are assigned last, so the caller's
  // texts win.
  if (dm.IbdPac.Active() && dm.IbdPac.RecNo() >= 0) DatosPaciente(dm.IbdPac, d);
  if (dm.IbdVisitas.Active() && dm.IbdVisitas.RecNo() >= 0) {
    DatosVisita(dm.IbdVisitas, d);
    DatosMedico(Tdm->Ibt, dm.IbdVisitas.FieldByName(QStringLiteral("MEDICO")).AsInt(), d);
  }
  d.seguro = seguro;
  d.medico = medico;
  return d;
}

CarpetaFirma CarpetaFirmaTableta(const QString& dirTmp) {
  CarpetaFirma c;
  QString carpeta = dirTmp;
  // An empty dirTmp falls back to the private temporary folder. When that fails too, its message
  // comes back with the title "!" and no folder.
  if (carpeta.isEmpty()) {
    carpeta = PrivateTempFolder(&c.mensaje);
    if (carpeta.isEmpty()) {
      c.titulo = QStringLiteral("!");
      return c;
    }
  }
  if (!carpeta.endsWith(QLatin1Char('/'))) carpeta += QLatin1Char('/');
  if (!QFileInfo(carpeta).isDir()) {
    c.mensaje = QStringLiteral("La carpeta temporal ") + carpeta + QStringLiteral(" no existe.");
    c.titulo = QStringLiteral("Atención");
    return c;
  }
  c.carpeta = carpeta;
  return c;
}

QString ArchivoFirma(const QString& carpeta, int historia, const QString& formulario) {
  QString nombre;
  for (const QChar ch : formulario) {
    // Control characters are dropped, and blanks and reserved path characters become "_": historia
    // 12 with "Alta a/b" gives "Hist-12-Alta_a_b.pdf" in the folder.
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) continue;
    nombre += ch == QLatin1Char(' ') || QStringLiteral("/\\:*?\"<>|").contains(ch) ? QLatin1Char('_') : ch;
  }
  return carpeta + QStringLiteral("Hist-%1-").arg(historia) + nombre + QStringLiteral(".pdf");
}

namespace favoritos {

QStringList Nombres(QString* error) {
  QStringList nombres;
  Try(error, [&] {
    db::Query q(Tdm->Ibt, QStringLiteral("select distinct nombre from favformu"));
    for (q.Open(); !q.Eof(); q.Next()) nombres << q.Fields(0).AsString();
  });
  // The names are sorted after the distinct query, on the client side.
  nombres.sort();
  return nombres;
}

std::vector<int> Formularios(const QString& nombre, QString* error) {
  std::vector<int> ids;
  Try(error, [&] {
    db::Query q(Tdm->Ibt, QStringLiteral("select idform from favformu where nombre=? order by id"));
    q.Bind(0, nombre);
    for (q.Open(); !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsInt());
  });
  return ids;
}

bool Guarda(Tdmv& dm, const QString& nombre, const std::vector<int>& formularios, QString* error) {
  // One unit: a row that fails leaves the favourite as it was.
  return MainUnit([&] {
    db::Query del(Tdm->Ibt);
    // The old rows are deleted first, then one row per form is appended through the dataset in the
    // given order.
    ExecSql(del, QStringLiteral("delete from favformu where nombre=?"), {nombre});
    db::DataSet& fav = dm.IbdFavformu;
    fav.Open(QStringLiteral("select * from favformu where id=0"));
    for (int id : formularios) {
      fav.Append();
      fav.FieldByName(QStringLiteral("NOMBRE")).SetString(nombre);
      fav.FieldByName(QStringLiteral("IDFORM")).SetInt(id);
      fav.Post();
    }
    fav.Close();
  }, error);
}

bool Elimina(const QString& nombre, QString* error) {
  return MainUnit([&] {
    db::Query del(Tdm->Ibt);
    ExecSql(del, QStringLiteral("delete from favformu where nombre=?"), {nombre});
  }, error);
}

}  // namespace favoritos
