#pragma once
// A small CIE catalogue written by a test: chapters, sections and codes, with the generators set
// above the rows so that what the test inserts next gets new keys.
#include <QString>
#include <initializer_list>

#include "testenv.h"

struct CapituloCie {
  int id;
  const char* tipo;
  int capitulo;
  const char* desc;
};
struct SeccionCie {
  int id;
  const char* tipo;
  int capitulo, seccion;
  const char* desc;
};
struct CodigoCie {
  int id;
  const char *tipo, *codigo;
  int cap, sec;
  const char *desc, *limpio, *num;
  int min, max;
};

inline void EscribeCatalogoCie(TestApp& app, std::initializer_list<CapituloCie> capitulos,
                               std::initializer_list<SeccionCie> secciones, std::initializer_list<CodigoCie> codigos) {
  for (const CapituloCie& c : capitulos)
    app.Exec("insert into ciecap (id,tipo,capitulo,\"DESC\") values (?,?,?,?)", {c.id, c.tipo, c.capitulo, c.desc});
  for (const SeccionCie& s : secciones)
    app.Exec("insert into ciesec (id,tipo,capitulo,seccion,\"DESC\") values (?,?,?,?,?)",
             {s.id, s.tipo, s.capitulo, s.seccion, s.desc});
  for (const char* g : {"IDCIECAP", "IDCIESEC", "IDCIEDIA", "IDCIEPAX"})
    app.Exec(QStringLiteral("set generator %1 to 5000").arg(g));
  for (const CodigoCie& f : codigos)
    app.Exec(
        "insert into ciedia (id,tipo,codigo,capitulo,seccion,\"DESC\",desclimpio,num,nummin,nummax) "
        "values (?,?,?,?,?,?,?,?,?,?)",
        {f.id, f.tipo, f.codigo, f.cap, f.sec, QString::fromUtf8(f.desc), f.limpio, f.num, f.min, f.max});
}
