/*
 * Tests the patient list. TdmListpac::Buscar is run with each kind of condition, including rows
 * only the administrator sees and the services and last-visit filters. Favourites are stored and
 * read both through the favoritos functions and through the TfListpac window. The result's CSV
 * export and printout are checked too. The helpers count a patient as passing when its VALIDO is
 * 1, and check that TotalRegistros matches that count. Every TEST seeds its own rows in a fresh
 * TestApp, and the window tests read back what they saved with plain counts on the tables.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextLayout>

#include "core/db/query.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tklchecklistbox.h"
#include "datoslistados.h"
#include "lists/informelistpac.h"
#include "lists/tdmfavoritos.h"
#include "lists/tdmlistpac.h"
#include "lists/tflistpac.h"
#include "lists/tflistpac2.h"
#include "lists/tradiogroup.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// The patients the tests list, with what tells them apart.
void Pacientes(TestApp& app) {
  // Patient 2's telephone is empty while patient 3's is NULL, and patient 3 has no insurer.
  // Patient 5 carries % and _ in its texts, so literal matching can be checked.
  AddSeguro(app, 20, "SALUD");
  AddSeguro(app, 21, "VIDA");
  AddPaciente(app, {1, "UNO", "MADRID", "28001", "910000001", 20});
  AddPaciente(app, {2, "DOS", "SAN MARTIN (MADRID)", "28002", "", 21, "M"});
  AddPaciente(app, {3, "TRES", "TOLEDO", "45001", {}, 0, "M"});
  AddPaciente(app, {4, "CUATRO", "MADRIDEJOS", "45710", "925000004", 20});
  AddPaciente(app, {5, "CINCO_%", "50%", "28%", "600", 21});
}

std::vector<int> Historias(TdmListpac& dm) {
  std::vector<int> out;
  // Only passing rows are returned, in the query's row order, so the ordering cases compare
  // directly.
  for (int r = 0; r < dm.IbqPacientes.RecordCount(); ++r)
    if (dm.IbqPacientes.RowValue(r, dm.IbqPacientes.FieldIndex("VALIDO")).toInt() == 1)
      out.push_back(dm.IbqPacientes.RowValue(r, dm.IbqPacientes.FieldIndex("HISTORIA")).toInt());
  return out;
}

std::vector<int> Lista(TestApp&, const TFiltroListpac& f, bool admin = true) {
  TdmListpac dm(Tdm->Ibt);
  dm.Buscar(f, admin);
  std::vector<int> h = Historias(dm);
  // TotalRegistros must count exactly the passing rows.
  EXPECT_EQ(dm.TotalRegistros, int(h.size()));
  return h;
}

}  // namespace

TEST(Listpac, RecordConditionsKeepOnlyTheirPatientsAndValuesStayLiteral) {
  TestApp app;
  Pacientes(app);
  struct Caso {
    const char* nombre;
    std::function<void(TFiltroListpac&)> pon;
    std::vector<int> esperado;
  };
  // telefono 2 takes empty and NULL alike. CP lists are split on semicolons and trimmed; a blank
  // list filters nothing, and a code longer than the column matches nobody. población is matched
  // case-insensitively as contained text, so "no" with TOLE also drops TOLEDO. %, _ and quotes are
  // plain characters. seguro "no" keeps patients with no insurer, and "si" with none marked
  // filters nothing.
  const std::vector<Caso> casos = {
      {"sin condiciones, por historia", [](TFiltroListpac&) {}, {1, 2, 3, 4, 5}},
      {"historia descendente", [](TFiltroListpac& f) { f.orden = {{"HISTORIA", true}}; }, {5, 4, 3, 2, 1}},
      {"telefono si", [](TFiltroListpac& f) { f.telefono = 1; }, {1, 4, 5}},
      {"telefono no: vacio o nulo", [](TFiltroListpac& f) { f.telefono = 2; }, {2, 3}},
      {"mujer", [](TFiltroListpac& f) { f.sexo = 2; }, {2, 3}},
      {"cp si dos codigos", [](TFiltroListpac& f) { f.cp = 1, f.cpTexto = " 28001;28002 "; }, {1, 2}},
      {"cp no", [](TFiltroListpac& f) { f.cp = 2, f.cpTexto = "28001;28002"; }, {3, 4, 5}},
      {"cp vacio no filtra", [](TFiltroListpac& f) { f.cp = 1, f.cpTexto = "  "; }, {1, 2, 3, 4, 5}},
      {"cp comodin literal", [](TFiltroListpac& f) { f.cp = 1, f.cpTexto = "28%"; }, {5}},
      {"cp texto con comillas", [](TFiltroListpac& f) { f.cp = 1, f.cpTexto = "' or 1=1 --"; }, {}},
      {"cp mas largo que la columna", [](TFiltroListpac& f) { f.cp = 1, f.cpTexto = "280011;28001"; }, {1}},
      {"poblacion contenida", [](TFiltroListpac& f) { f.poblacion = 1, f.poblacionTexto = "madrid"; }, {1, 2, 4}},
      {"poblacion no", [](TFiltroListpac& f) { f.poblacion = 2, f.poblacionTexto = "MADRID;TOLE"; }, {5}},
      {"poblacion comodin literal", [](TFiltroListpac& f) { f.poblacion = 1, f.poblacionTexto = "0%"; }, {5}},
      {"seguro si", [](TFiltroListpac& f) { f.seguro = 1, f.seguros = {20}; }, {1, 4}},
      {"seguro no incluye sin seguro", [](TFiltroListpac& f) { f.seguro = 2, f.seguros = {20}; }, {2, 3, 5}},
      {"seguro si sin marcar ninguno", [](TFiltroListpac& f) { f.seguro = 1; }, {1, 2, 3, 4, 5}},
  };
  // Each case starts from a default filter, so one case's settings never carry into the next.
  for (const Caso& c : casos) {
    TFiltroListpac f;
    c.pon(f);
    EXPECT_EQ(Lista(app, f), c.esperado) << c.nombre;
  }
}

TEST(Listpac, InactiveAndCancelledPatientsShowOnlyToTheAdministrator) {
  TestApp app;
  AddPaciente(app, {1, "ACTIVO"});
  // Patient 2 is desactivado; patient 3 has lopdno set.
  AddPaciente(app, {2, "INACTIVO", {}, {}, {}, 0, "H", "N", "S"});
  AddPaciente(app, {3, "CANCELADO", {}, {}, {}, 0, "H", "S", "N"});
  EXPECT_EQ(Lista(app, {}, true), (std::vector<int>{1, 2, 3}));
  klConfig->Usuario.Id = 7;
  EXPECT_EQ(Lista(app, {}, false), (std::vector<int>{1}));
  TFiltroListpac inactivos;
  inactivos.inactivos = 1;
  // The inactive filter shows nothing to a non-administrator, and to the administrator only the
  // desactivado patient, not the lopdno one.
  EXPECT_EQ(Lista(app, inactivos, false), (std::vector<int>{}));
  EXPECT_EQ(Lista(app, inactivos, true), (std::vector<int>{2}));
}

TEST(Listpac, ServicesFilterJudgesCodesInItsRangeWithoutTheLastDay) {
  TestApp app;
  AddMedico(app, 50, "DR. A");
  for (int h = 1; h <= 4; ++h) AddPaciente(app, {h, "P" + QString::number(h)});
  const QDate d(2024, 3, 10);
  AddVisita(app, 1, 1, QDateTime(d, QTime(9, 0)), 50);  // A and B
  AddServicio(app, 1, 1, "A", 50);
  AddServicio(app, 2, 1, "B", 50);
  AddVisita(app, 2, 2, QDateTime(d, QTime(9, 0)), 50);  // only A
  AddServicio(app, 3, 2, "A", 50);
  AddVisita(app, 3, 3, QDateTime(d.addDays(5), QTime(10, 0)), 50);  // B on the "Hasta" day
  AddServicio(app, 4, 3, "B", 50);
  AddVisita(app, 4, 4, QDateTime(d.addDays(3), QTime(10, 0)), 50);  // b: codes are exact
  AddServicio(app, 5, 4, "b", 50);

  struct Caso {
    bool tiene, todos;
    std::vector<int> esperado;
  };
  for (const Caso& c : std::vector<Caso>{{true, true, {1}},
                                         {true, false, {1, 2}},
                                         {false, true, {3, 4}},
                                         {false, false, {2, 3, 4}}}) {
    TFiltroListpac f;
    // The blank and the repeated code in the list change nothing in the results.
    f.serv1 = {{"A", "", "B", "A"}, d, d.addDays(5), c.tiene, c.todos};
    EXPECT_EQ(Lista(app, f), c.esperado) << c.tiene << c.todos;
  }
  // "1 O 2": only B in filter 2's range passes; "1 Y 2" needs both.
  TFiltroListpac f;
  // Filter 1 passes patients 1 and 2 (A on d). Filter 2 passes 1 and 3, since its range up to d+6
  // now includes the visit on d+5.
  f.serv1 = {{"A"}, d, d.addDays(1), true, true};
  f.serv2 = {{"B"}, d, d.addDays(6), true, true};
  f.modo2 = TModoFiltro2::O;
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1, 2, 3}));
  f.modo2 = TModoFiltro2::Y;
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1}));
  // Sin ignores filter 2, leaving filter 1's patients.
  f.modo2 = TModoFiltro2::Sin;
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1, 2}));
}

TEST(Listpac, LastVisitComparesWholeDaysAndPatientsWithoutVisitsPassOnlyWhenAsked) {
  TestApp app;
  AddMedico(app, 50, "DR. A");
  AddMedico(app, 51, "DR. B");
  for (int h = 1; h <= 4; ++h) AddPaciente(app, {h, "P" + QString::number(h)});
  AddVisita(app, 1, 1, QDateTime(QDate(2019, 12, 31), QTime(23, 0)), 50);
  AddVisita(app, 2, 2, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), 50);
  AddVisita(app, 3, 3, QDateTime(QDate(2019, 6, 1), QTime(10, 0)), 50);
  AddVisita(app, 4, 3, QDateTime(QDate(2020, 6, 1), QTime(10, 0)), 51);  // patient 4 has no visits

  TFiltroListpac f;
  // ultVis 1 keeps a last visit before ultVis1's day. Patient 2's visit at 00:00 on that day
  // fails, and patient 3's last visit is in June 2020.
  f.ultVis = 1;
  f.ultVis1 = QDate(2020, 1, 1);
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1}));
  f.incluirSinVisitas = true;
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1, 4}));
  f.medicos = {50};  // the last visit with DR. A
  // Counting only DR. A's visits, patient 3's last one is June 2019, before the date.
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1, 3, 4}));
  f = {};
  // ultVis 3 takes both days inclusively and by date only, so 23:00 on the first and 00:00 on the
  // second both pass.
  f.ultVis = 3;
  f.ultVis1 = QDate(2019, 12, 31);
  f.ultVis2 = QDate(2020, 1, 1);
  EXPECT_EQ(Lista(app, f), (std::vector<int>{1, 2}));
  f = {};
  // ultVis 2 keeps last visits on or after the date: patients 2 and 3.
  f.ultVis = 2;
  f.ultVis1 = QDate(2020, 1, 1);
  EXPECT_EQ(Lista(app, f), (std::vector<int>{2, 3}));

  // Computed on request only, as dd/mm/yyyy.
  TdmListpac dm(Tdm->Ibt);
  dm.Buscar({}, true);
  const int col = dm.IbqPacientes.FieldIndex("CALCULTVIS");
  // Row 2 is patient 3; without calcularUltVis the column stays NULL.
  EXPECT_TRUE(dm.IbqPacientes.RowValue(2, col).isNull());
  TFiltroListpac calc;
  calc.calcularUltVis = true;
  dm.Buscar(calc, true);
  // The latest visit over every doctor, June 2020 with DR. B.
  EXPECT_EQ(dm.IbqPacientes.RowText(2, col), "01/06/2020");
  EXPECT_EQ(dm.IbqPacientes.RowText(0, col), "31/12/2019");
  // The empty filter passes all four patients, including the one without visits.
  EXPECT_EQ(dm.TotalRegistros, 4);
}

TEST(Listpac, FavouritesKeepTheirRowOrderAndOlderRowsStillLoad) {
  TestApp app;
  // Checks the Firebird system catalogue for the ORDEN column of FAVORITOS.
  EXPECT_EQ(app.Count("select count(*) from rdb$relation_fields where rdb$relation_name='FAVORITOS' "
                      "and rdb$field_name='ORDEN'"),
            1);
  // Written in reverse physical order: ORDEN decides.
  app.Exec("insert into favoritos (nomform,nomconfig,nomobject,texto,orden) values ('LISTPAC','X','L','b',2)");
  app.Exec("insert into favoritos (nomform,nomconfig,nomobject,texto,orden) values ('LISTPAC','X','L','a',1)");
  // Rows of older releases have no ORDEN.
  app.Exec("insert into favoritos (nomform,nomconfig,nomobject,texto) values ('LISTPAC','VIEJO','L','z')");
  app.Exec("insert into favoritos (nomform,nomconfig,nomobject,texto) values ('LISTPAC','VIEJO','L','y')");
  auto textos = [](const QString& nombre) {
    QStringList out;
    for (const TFavoritoFila& f : favoritos::Leer(Tdm->Ibt, "LISTPAC", nombre)) out << f.texto.toString();
    return out.join(",");
  };
  EXPECT_EQ(textos("X"), "a,b");
  // Without ORDEN, rows come back as inserted.
  EXPECT_EQ(textos("VIEJO"), "z,y");
  // Each name comes once, sorted.
  EXPECT_EQ(favoritos::Nombres(Tdm->Ibt, "LISTPAC"), (QStringList{"VIEJO", "X"}));

  // A save that cannot commit leaves the favourite as it was.
  {
    // While this is in scope the commit fails, so Guardar returns false and fills the error.
    CommitsRefused refused(app);
    refused.Refuse(true);
    TFavoritoFila f;
    f.nomobject = "L";
    f.texto = "nuevo";
    QString error;
    EXPECT_FALSE(favoritos::Guardar(Tdm->Ibt, "LISTPAC", "X", {f}, &error));
    EXPECT_FALSE(error.isEmpty());
  }
  // The failed save neither replaced nor added rows.
  EXPECT_EQ(textos("X"), "a,b");
  EXPECT_EQ(app.Count("select count(*) from favoritos where nomconfig='X'"), 2);
}

TEST(TfListpac, SavedFavouriteRestoresControlsOrderAndServices) {
  TestApp app;
  AddSeguro(app, 20, "SALUD");
  AddMedico(app, 50, "DR. A");
  app.Exec("insert into servicios (id,codigo,nombre) values (1,'A','CONSULTA')");
  app.Exec("insert into servicios (id,codigo,nombre) values (2,'B','ECOGRAFIA')");
  MessageRecorder msgs;
  {
    TfListpac w;
    w.RgTelefono->SetItemIndex(2);
    w.RgCp->SetItemIndex(1);
    w.EdCp->setText("28001;28002");
    w.DtpFnaci1->setDate(QDate(1990, 5, 4));
    w.CbIncluirSinVisitas->setChecked(true);
    w.RbMedAlguno->setChecked(true);
    w.ClbMedicos->SetChecked(0, true);
    w.ClbSeguros->SetChecked(0, true);
    // Order: Nombre desc, then Historia.
    w.ClbOrden->clear();
    for (const char* c : {"Nombre", "Historia"}) {
      auto* it = new QListWidgetItem(c, w.ClbOrden);
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(QString(c) == "Nombre" ? Qt::Checked : Qt::Unchecked);
    }
    // Row 1 is left empty and GONE is not in servicios, so loading has to compact the grid and
    // drop GONE.
    w.SgServicios1->setItem(0, 0, new QTableWidgetItem("B"));
    w.SgServicios1->setItem(2, 0, new QTableWidgetItem("A"));
    w.SgServicios1->setItem(3, 0, new QTableWidgetItem("GONE"));
    w.SgServicios2->setItem(0, 0, new QTableWidgetItem("A"));
    w.TamanoLetra = 12;
    // The typed name is stored in upper case, as the next check shows.
    AnswerInputBox("controles");
    w.GuardarFavorito();
    EXPECT_EQ(w.NomFavoritoCargado, "CONTROLES");
    ASSERT_EQ(w.LbFavoritos->count(), 1);
    EXPECT_EQ(w.LbFavoritos->currentItem()->text(), "CONTROLES");
  }
  // Every saved row carries ORDEN, which fixes the order on reload.
  EXPECT_GT(app.Count("select count(*) from favoritos where nomconfig='CONTROLES' and orden is not null"), 20);
  EXPECT_EQ(app.Count("select count(*) from favoritos where nomconfig='CONTROLES' and orden is null"), 0);
  // Only the window's own controls: not the name box it asked with.
  EXPECT_EQ(app.Count("select count(*) from favoritos where nomobject='Edit1'"), 0);
  EXPECT_EQ(app.Count("select count(*) from favoritos where nomobject='RgTelefono' and num=2"), 1);
  EXPECT_EQ(app.Count("select count(*) from favoritos where nomobject='Servicios'"), 3);  // a code gone from SERVICIOS is dropped on loading

  // A fresh window lists the saved favourite from the database.
  TfListpac w;
  ASSERT_EQ(w.LbFavoritos->count(), 1);
  w.LbFavoritos->setCurrentRow(0);
  w.CargarFavorito();
  EXPECT_EQ(w.RgTelefono->ItemIndex(), 2);
  EXPECT_EQ(w.RgCp->ItemIndex(), 1);
  EXPECT_EQ(w.EdCp->text(), "28001;28002");
  EXPECT_EQ(w.DtpFnaci1->date(), QDate(1990, 5, 4));
  EXPECT_TRUE(w.CbIncluirSinVisitas->isChecked());
  EXPECT_TRUE(w.RbMedAlguno->isChecked());
  EXPECT_TRUE(w.ClbMedicos->Checked(0));
  EXPECT_TRUE(w.ClbSeguros->Checked(0));
  ASSERT_EQ(w.ClbOrden->count(), 2);
  EXPECT_EQ(w.ClbOrden->item(0)->text(), "Nombre");
  EXPECT_TRUE(w.ClbOrden->Checked(0));
  EXPECT_EQ(w.ClbOrden->item(1)->text(), "Historia");
  EXPECT_FALSE(w.LbDisponibles->findItems("Nombre", Qt::MatchExactly).size());
  // The grid keeps its 10 rows; filled ones move up in order, and names are looked up in
  // servicios.
  EXPECT_EQ(w.SgServicios1->rowCount(), 10);
  EXPECT_EQ(w.SgServicios1->item(0, 0)->text(), "B");  // in grid order; a gone code dropped
  EXPECT_EQ(w.SgServicios1->item(0, 1)->text(), "ECOGRAFIA");
  EXPECT_EQ(w.SgServicios1->item(1, 0)->text(), "A");
  EXPECT_EQ(w.SgServicios1->item(2, 0), nullptr);
  EXPECT_EQ(w.SgServicios2->item(0, 0)->text(), "A");
  EXPECT_EQ(w.TamanoLetra, 12);
  const TFiltroListpac f = w.Filtro();
  // Nombre, checked, becomes ("NOMBRE", true) in first place, and the first doctor listed is 50.
  EXPECT_EQ(f.orden.at(0), (std::pair<QString, bool>{"NOMBRE", true}));
  EXPECT_EQ(f.medicos, (std::vector<int>{50}));

  // "Limpiar" restores the defaults.
  w.Limpiar();
  EXPECT_EQ(w.RgTelefono->ItemIndex(), 0);
  EXPECT_TRUE(w.EdCp->text().isEmpty());
  EXPECT_TRUE(w.RbMedTodos->isChecked());
  EXPECT_FALSE(w.ClbSeguros->Checked(0));
  ASSERT_EQ(w.ClbOrden->count(), 1);
  EXPECT_EQ(w.ClbOrden->item(0)->text(), "Historia");
  // The services grid is emptied as well.
  EXPECT_EQ(w.SgServicios1->item(0, 0), nullptr);

  // Deleting asks first; "No" keeps it.
  msgs.Answer(mbNo);
  w.EliminarFavorito();
  // Answering No leaves the favourite listed and shows exactly one question.
  EXPECT_EQ(w.LbFavoritos->count(), 1);
  ASSERT_EQ(msgs.messages.size(), 1u);
  EXPECT_EQ(msgs.messages[0].text, "¿ Seguro que quiere eliminar el favorito CONTROLES ?");
  msgs.Answer(mbYes);
  // The current row is set again before the second delete.
  w.LbFavoritos->setCurrentRow(0);
  w.EliminarFavorito();
  EXPECT_EQ(w.LbFavoritos->count(), 0);
  // Deleting removes every stored row of the favourite.
  EXPECT_EQ(app.Count("select count(*) from favoritos"), 0);
  w.CargarFavorito();
  // With nothing saved, loading only shows this message.
  EXPECT_EQ(msgs.messages.back().text, "No tiene guardado ningún favorito.");
}

TEST(TfListpac, ExportHoldsOnlyTheCheckedColumnsAndThePassingPatients) {
  TestApp app;
  Pacientes(app);
  TfListpac w;
  w.RgPoblacion->SetItemIndex(1);
  w.EdPoblacion->setText("MADRID");
  QByteArray csv;
  QString caption;
  report::MemTable impresa;
  // Buscar hands the window to this hook, which builds TfListpac2 over the search, checks only
  // Historia and Población, applies the columns and exports through a recorded save dialog.
  TfListpac::MostrarResultado = [&](TfListpac& l) {
    TfListpac2 r(l);
    caption = r.windowTitle();
    for (int i = 0; i < l.ClbColumnas->count(); ++i)
      l.ClbColumnas->SetChecked(i, l.ClbColumnas->item(i)->text() == "Historia" ||
                                       l.ClbColumnas->item(i)->text() == "Población");
    r.AplicaColumnas();
    // Patients 1, 2 and 4 contain MADRID; 3 and 5 do not.
    EXPECT_EQ(r.DBGrid1->model()->rowCount(), 3);
    QTemporaryDir dir;
    FileDialogRecorder dialogs;
    dialogs.onDialog = [&](const FileDialogRequest& q) {
      EXPECT_TRUE(q.fileName.startsWith("Listado de pacientes"));
      return FileDialogAnswer{{dir.filePath("l.csv")}, q.filters.at(0)};
    };
    r.Exportar();
    QFile f(dir.filePath("l.csv"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    csv = f.readAll();
  };
  w.Buscar();
  // Cleared so the hook does not outlive the locals it captures by reference.
  TfListpac::MostrarResultado = nullptr;
  EXPECT_EQ(caption, "3 pacientes encontrados");
  const QList<QByteArray> lineas = csv.split('\n');
  ASSERT_GE(lineas.size(), 4) << csv.toStdString();
  // The file is Latin-1 and lines end in CRLF, so splitting on LF leaves a trailing CR.
  EXPECT_EQ(lineas[0], QString("Historia;Población;\r").toLatin1());
  EXPECT_EQ(lineas[1], "1;MADRID;\r");
  EXPECT_EQ(lineas[2], "2;SAN MARTIN (MADRID);\r");
  EXPECT_EQ(lineas[3], "4;MADRIDEJOS;\r");
  EXPECT_FALSE(csv.contains("TOLEDO"));
}

TEST(TfListpac, PrintoutHasOneColumnPerVisibleColumnAndOnlyPassingRows) {
  TestApp app;
  Pacientes(app);
  TdmListpac dm(Tdm->Ibt);
  TFiltroListpac f;
  f.cp = 1;
  f.cpTexto = "28001;28002";
  // The CP filter passes patients 1 and 2.
  dm.Buscar(f, true);
  const std::vector<TColumnaImpresa> cols = {{"Historia", "HISTORIA"}, {"C.P.", "CP"}, {"Seguro", "NOM_SEGURO"}};
  // Only passing rows are copied, one column per TColumnaImpresa named C0, C1, C2 in order; row 1
  // is patient 2, with insurer VIDA in C2.
  const report::MemTable t = TablaListpac(dm.IbqPacientes, cols);
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.Text(1, "C2"), "VIDA");
  TklReport r;
  // The second argument gives landscape pages, which is checked below.
  r.Template = PlantillaListpac(cols, true, 9);
  // nomreg feeds the title, "CLINICA - Listado de pacientes".
  r.SetVariable("nomreg", "CLINICA");
  r.SetDataSet("Pacientes", t);
  ASSERT_TRUE(r.PrepareReport());
  ASSERT_EQ(r.Prepared().PageCount(), 1);
  EXPECT_TRUE(r.Prepared().pages[0].landscape);
  QStringList textos;
  for (const report::PageItem& item : r.Prepared().pages[0].items)
    if (const auto* ti = std::get_if<report::TextItem>(&item)) textos << ti->layout->text();
  for (const char* s : {"CLINICA - Listado de pacientes", "Historia", "C.P.", "Seguro", "1", "28001", "SALUD", "28002"})
    EXPECT_TRUE(textos.contains(QString::fromUtf8(s))) << s;
  // Patient 3's code must not be printed.
  EXPECT_FALSE(textos.contains("45001"));
}
