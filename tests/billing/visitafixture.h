/*
 * Sets up a billing test: company 1 gets series A through TdmEmpresas::PonerSerie; insurer
 * SANITAS, three services of VAT classes 1, 2 and 0, and patient 10 owning visit 100 under SANITAS
 * are written. Linea adds unbilled lines (idfra 0), Normal builds an issue request, and Cabecera
 * and Contador read results back.
 */
#pragma once
// A billing fixture: company 1 with series A; visit 100 of patient 10, insured by SANITAS (5);
// services of VAT classes 1, 2 and 0.
#include <QDate>

#include "billing/tdmempresas.h"
#include "billing/tdmf.h"
#include "testenv.h"

struct Visita {
  TestApp app;
  // Id of the line the last Linea call made.
  int linea = 0;
  Visita() {
    app.Exec("insert into empresas (id,nombre,serie,predeterminada,irpfsw,irpfpor) values (1,'CLINICA SUR','','N','S',15)");
    QString error;
    TdmEmpresas dm;
    EXPECT_TRUE(dm.PonerSerie(1, "A", &error)) << error.toStdString();
    app.Exec("insert into seguros (id,nombre,copago,porcentaje) values (5,'SANITAS','S',70)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'S1','CONSULTA',1)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'S2','CURA',2)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (3,'S0','INFORME',0)");
    app.AddOwner(10, 100);
    app.Exec("update visitas set seguro=5 where id=100");
  }
  int Linea(const char* cod, const char* pvp, const char* facturara = "P", int cant = 1, int visita = 100) {
    // Draws the next idfralin value first, so the id is known before the insert and can be
    // returned.
    linea = TestApp::Text("select gen_id(idfralin,1) from rdb$database").toInt();
    app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo,tarifa) "
             "values (?,0,?,?,?,?,1,1,?,'2025-03-01',1,1,0)",
             {linea, visita, QString(cod), cant, QString(pvp), QString(facturara)});
    return linea;
  }
  static Tdmf::Emision Normal(const char* letra = "P") {
    Tdmf::Emision e;
    e.idVisita = 100;
    e.idEmpresa = 1;
    e.letra = QString::fromLatin1(letra);
    // Letter "P" bills insurer 1 without IRPF; any other letter bills SANITAS (5) with IRPF.
    e.idSeguro = e.letra == QLatin1String("P") ? 1 : 5;
    e.irpf = e.idSeguro != 1;
    e.fecha = QDate(2025, 3, 1);
    return e;
  }
  // One line with an invoice's insurer, state, number, bases, taxes and total; a null base shows
  // as "-".
  static QString Cabecera(int id) {
    return TestApp::Text(
        "select idseguro||' '||rect||' '||serie||'-'||factura||' B'||bimp1||' B0:'||coalesce(baseimp0,'-')||' B1:'||"
        "coalesce(baseimp1,'-')||' B2:'||coalesce(baseimp2,'-')||' IVA1:'||coalesce(impiva1,'-')||' IVA2:'||"
        "coalesce(impiva2,'-')||' IRPF:'||irpfimp||' '||irpfpor||' T:'||importe from fracab where id=?",
        {id});
  }
  // Reads generator FRA000001A without advancing it (increment 0).
  static qint64 Contador() { return TestApp::Text("select gen_id(FRA000001A,0) from rdb$database").toLongLong(); }
};
