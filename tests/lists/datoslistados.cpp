/*
 * Seeds patients, doctors, insurers, visits and service lines through TestApp::Exec with bound
 * parameters, and collects the texts a prepared report laid out.
 */
#include "datoslistados.h"

#include <QTextLayout>
#include <QVariant>

#include "core/report/tklreport.h"

void AddPaciente(TestApp& app, const Pac& p) {
  // The one appnom fills nombre, app1 and appnom. A null QString becomes SQL NULL but an empty one
  // stays an empty string, and seguro 0 becomes NULL.
  app.Exec(
      "insert into pacientes (historia,nombre,app1,appnom,poblacion,cp,telefono,seguro,sexo,lopdno,desactivado) "
      "values (?,?,?,?,?,?,?,?,?,?,?)",
      {p.historia, p.appnom, p.appnom, p.appnom, p.poblacion.isNull() ? QVariant() : QVariant(p.poblacion),
       p.cp.isNull() ? QVariant() : QVariant(p.cp), p.telefono.isNull() ? QVariant() : QVariant(p.telefono),
       p.seguro ? QVariant(p.seguro) : QVariant(), p.sexo, p.lopdno, p.desactivado});
}

void AddMedico(TestApp& app, int id, const QString& nombre, bool activo) {
  // activo is stored as 'S' or 'N', and every doctor gets tipo 'M'.
  app.Exec("insert into medicos (id,nombre,activo,tipo) values (?,?,?,'M')", {id, nombre, activo ? "S" : "N"});
}

void AddSeguro(TestApp& app, int id, const QString& nombre) {
  app.Exec("insert into seguros (id,nombre) values (?,?)", {id, nombre});
}

void AddVisita(TestApp& app, int id, int historia, const QDateTime& fecha, int medico, int seguro,
               const QString& motivo) {
  app.Exec("insert into visitas (id,historia,fecha,medico,seguro,motivoc) values (?,?,?,?,?,?)",
           {id, historia, fecha, medico, seguro ? QVariant(seguro) : QVariant(), motivo});
}

void AddServicio(TestApp& app, int id, int visita, const QString& codigo, int medico, double pvp, int cant) {
  // Lines start on invoice 0 and company 1. Tests that need a real invoice update idfra
  // afterwards.
  app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa) values (?,0,?,?,?,?,?,1)",
           {id, visita, codigo, cant, pvp, medico});
}

QStringList Textos(TklReport& r) {
  QStringList out;
  // Pages are walked in prepared order, and only text items are kept.
  for (const report::PreparedPage& p : r.Prepared().pages)
    for (const report::PageItem& item : p.items)
      if (const auto* t = std::get_if<report::TextItem>(&item)) out << t->layout->text();
  return out;
}
