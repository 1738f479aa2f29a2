/*
 * Tests the visit lists. TdmListVis is checked directly: it filters visits by date range, doctor,
 * insurer, history and whether the caller is an administrator, and numbers the rows in CALCNUM.
 * The same module lists each visited patient once. The TfListVis and TfListPaxVisitados windows
 * are driven through their filter widgets, and Preparar fills a TklReport whose texts Textos
 * collects. Each test builds a TestApp, seeds it with Datos and opens its module or window.
 * MessageRecorder captures message boxes, so a test can require one exact box or none.
 */
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTextLayout>

#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "datoslistados.h"
#include "lists/tdmlistvis.h"
#include "lists/tflistpaxvisitados.h"
#include "lists/tflistvis.h"
#include "lists/tfrfiltrovisitas.h"
#include "testenv.h"

namespace {

// Anchor date. The seeded visits fall the day before, during, and just after it, so each range
// edge can be tested.
const QDate kDia(2024, 5, 20);

// Two doctors, two insurers; patient 2 changed insurer after the visit.
void Datos(TestApp& app) {
  AddMedico(app, 50, "DR. ALBA");
  AddMedico(app, 51, "DR. BRAVO");
  AddSeguro(app, 20, "SALUD");
  AddSeguro(app, 21, "VIDA");
  // Patients 1 and 3 hold insurer 20 and patient 2 holds 21, while every visit records insurer 20.
  // This lets the tests tell the visit's insurer from the patient's current one.
  AddPaciente(app, {1, "UNO, ANA", {}, {}, "911", 20});
  AddPaciente(app, {2, "DOS, BEA", {}, {}, "922", 21});
  AddPaciente(app, {3, "TRES, CAS", {}, {}, {}, 20, "H", "S"});  // cancelled consent
  // The only visit with a reason, so it alone shows whether the reason column is printed.
  AddVisita(app, 1, 1, QDateTime(kDia.addDays(-1), QTime(9, 0)), 50, 20, "dolor");
  // Visits 2 and 3 are late on kDia (18:30 and 20:00). A range ending on kDia must reach the end
  // of that day to include them.
  AddVisita(app, 2, 2, QDateTime(kDia, QTime(18, 30)), 50, 20);
  // The reason is only blanks.
  AddVisita(app, 3, 1, QDateTime(kDia, QTime(20, 0)), 51, 20, "  ");
  // Midnight of the next day is the first instant after the range, so a one-day range ending on
  // kDia must exclude it.
  AddVisita(app, 4, 1, QDateTime(kDia.addDays(1), QTime(0, 0)), 50, 20);  // outside
  AddVisita(app, 5, 3, QDateTime(kDia, QTime(10, 0)), 50, 20);
  AddVisita(app, 6, 1, QDateTime(QDate(2030, 1, 1), QTime(9, 0)), 51, 20);  // later, another doctor
}

// Reads the named field of every row as an int, in dataset order. Comparing the result to a vector
// therefore checks the order as well as the set.
std::vector<int> Ids(db::DataSet& ds, const char* field) {
  std::vector<int> out;
  for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.RowValue(r, ds.FieldIndex(field)).toInt());
  return out;
}

}  // namespace

TEST(ListVis, VisitsOfTheRangeToTheEndOfItsLastDayByEachFilter) {
  TestApp app;
  Datos(app);
  TdmListVis dm(Tdm->Ibt);
  // One filter case: nombre labels a failure, f is the filter, admin is passed to AbrirVisitas,
  // and ids are the expected visit IDs in order.
  struct Caso {
    const char* nombre;
    TFiltroVisitas f;
    bool admin;
    std::vector<int> ids;
  };
  // The filter initialisers are positional: from, to, insurer, doctor, history. For example, {d0,
  // kDia, 0, 51} selects doctor 51, which keeps only visit 3.
  const QDate d0 = kDia.addDays(-1);
  // Worked cases. For the single day kDia, visits 2, 3 and 5 remain, while 1 (day before) and 4
  // (next midnight) drop out. Insurer 21 matches nothing, because patient 2's visit recorded 20.
  // Without admin, visit 5 of patient 3 drops out.
  for (const Caso& c : std::vector<Caso>{
           {"rango", {d0, kDia}, true, {1, 2, 3, 5}},
           {"un dia hasta las 23:59:59", {kDia, kDia}, true, {2, 3, 5}},
           {"medico", {d0, kDia, 0, 51}, true, {3}},
           {"seguro de la visita", {d0, kDia, 20, 0}, true, {1, 2, 3, 5}},
           {"seguro que nadie tuvo", {d0, kDia, 21, 0}, true, {}},
           {"historia", {d0, kDia, 0, 0, 1}, true, {1, 3}},
           {"sin los cancelados", {d0, kDia}, false, {1, 2, 3}},
       }) {
    // The same module is reopened for every case, so each call must replace the previous result
    // rather than add to it.
    dm.AbrirVisitas(c.f, c.admin);
    EXPECT_EQ(Ids(dm.IbqVisitas, "ID"), c.ids) << c.nombre;
    std::vector<int> nums;
    // CALCNUM must run 1..n over the filtered rows, whatever IDs they carry; for example, {3}
    // expects {1}.
    for (size_t i = 1; i <= c.ids.size(); ++i) nums.push_back(int(i));
    EXPECT_EQ(Ids(dm.IbqVisitas, "CALCNUM"), nums) << c.nombre;
  }
}

TEST(ListVis, HistoryFieldTakesDigitsOfAnExistingPatientOnly) {
  TestApp app;
  Datos(app);
  // With Usuario.Id set to 7, patient 3 is labelled with the cancellation text. After it is set to
  // -1, the same history shows the patient's name.
  klConfig->Usuario.Id = 7;
  MessageRecorder msgs;
  TfListVis w;
  struct Caso {
    const char* texto;
    const char* campo;
    const char* etiqueta;
    const char* mensaje;
  };
  // Text that is not digits, or that names no patient, is refused with an Info box and the field
  // is cleared. "0" and empty text mean all histories and raise no box. An existing history is
  // kept and labelled with the name.
  for (const Caso& c : std::vector<Caso>{
           {"12a", "", "Todas las historias", "La historia nº 12a no existe"},
           {"99999", "", "Todas las historias", "La historia nº 99999 no existe"},
           {"1 or 1=1", "", "Todas las historias", "La historia nº 1 or 1=1 no existe"},
           {"0", "0", "Todas las historias", nullptr},
           {"", "", "Todas las historias", nullptr},
           {"2", "2", "DOS, BEA", nullptr},
           {"3", "3", "CANCELACION LOPD SOLICITADA", nullptr},
       }) {
    // Cleared per case, so each case counts only its own boxes.
    msgs.messages.clear();
    w.EdHistoria->setText(c.texto);
    w.CompruebaHistoria();
    EXPECT_EQ(w.EdHistoria->text(), c.campo) << c.texto;
    EXPECT_EQ(w.LbHistoria->text(), QString::fromUtf8(c.etiqueta)) << c.texto;
    if (c.mensaje) {
      ASSERT_EQ(msgs.messages.size(), 1u) << c.texto;
      EXPECT_EQ(msgs.messages[0].text, QString::fromUtf8(c.mensaje));
      EXPECT_EQ(msgs.messages[0].title, "Info");
    } else {
      EXPECT_TRUE(msgs.messages.empty()) << c.texto;
    }
  }
  klConfig->Usuario.Id = -1;
  w.EdHistoria->setText("3");
  w.CompruebaHistoria();
  EXPECT_EQ(w.LbHistoria->text(), "TRES, CAS");
}

TEST(ListVis, PrintedListShowsDoctorOncePerRunWhenChosenAndTheReasonWhenAsked) {
  TestApp app;
  Datos(app);
  MessageRecorder msgs;
  TfListVis w;
  w.show();
  w.Filtro->FrFechas->Dtp1->setDate(kDia.addDays(-1));
  w.Filtro->FrFechas->Dtp2->setDate(kDia);
  // With doctor 50 chosen, visits 1, 2 and 5 are listed, but the doctor's name is printed only
  // once.
  w.Filtro->CbMedico->SetKeyInt(50);
  w.CbMotivo->setChecked(true);
  {
    TklReport r;
    w.Preparar(r);
    const QStringList t = Textos(r);
    EXPECT_EQ(t.count("DR. ALBA"), 1);
    // The title carries both range dates in dd/MM/yyyy, joined by "hasta".
    EXPECT_TRUE(t.contains("Listado de visitas del 19/05/2024 hasta 20/05/2024"));
    EXPECT_TRUE(t.contains("dolor"));
    EXPECT_TRUE(t.contains("19/05/2024"));
    EXPECT_TRUE(t.contains("TRES, CAS"));  // the administrator sees everyone
  }
  // With all doctors, the name is printed per row: DR. ALBA for visits 1, 2 and 5 gives 3, and DR.
  // BRAVO for visit 3 gives 1.
  w.Filtro->BtMedicoTodos->click();
  w.CbMotivo->setChecked(false);
  {
    TklReport r;
    w.Preparar(r);
    const QStringList t = Textos(r);
    EXPECT_EQ(t.count("DR. ALBA"), 3);
    EXPECT_EQ(t.count("DR. BRAVO"), 1);
    EXPECT_FALSE(t.contains("dolor"));
  }
  // Neither report raised a message box.
  EXPECT_EQ(msgs.Texts().join("|"), "");
}

TEST(ListVis, PatientsSeenOncEachWithTheirCurrentInsurerAndLastVisit) {
  TestApp app;
  Datos(app);
  TdmListVis dm(Tdm->Ibt);
  // Administrator, with no doctor or insurer filter. The expected order 2, 3, 1 matches the names
  // DOS, TRES and UNO in alphabetical order.
  dm.AbrirPaxVisitados({kDia.addDays(-1), kDia}, true);
  EXPECT_EQ(Ids(dm.IbqPaxVisitados, "HISTORIA"), (std::vector<int>{2, 3, 1}));
  ASSERT_EQ(dm.IbqPaxVisitados.RecordCount(), 3);
  // Row 0 is patient 2, and it shows VIDA, the insurer the patient holds now, not the 20 recorded
  // on its visit.
  EXPECT_EQ(dm.IbqPaxVisitados.RowText(0, dm.IbqPaxVisitados.FieldIndex("SEGNOM")), "VIDA");
  // Patient 1's last visit is visit 6 in 2030, far outside the range, so ULTVIS looks at all of
  // the patient's visits.
  EXPECT_EQ(dm.IbqPaxVisitados.RowValue(2, dm.IbqPaxVisitados.FieldIndex("ULTVIS")).toDateTime().date(),
            QDate(2030, 1, 1));  // over all dates
  // Doctor 50 without admin drops patient 3. Patient 1's ULTVIS then becomes visit 4 (kDia+1,
  // doctor 50) instead of visit 6, which is doctor 51's.
  dm.AbrirPaxVisitados({kDia.addDays(-1), kDia, 0, 50}, false);
  EXPECT_EQ(Ids(dm.IbqPaxVisitados, "HISTORIA"), (std::vector<int>{2, 1}));
  EXPECT_EQ(dm.IbqPaxVisitados.RowValue(1, dm.IbqPaxVisitados.FieldIndex("ULTVIS")).toDateTime().date(),
            kDia.addDays(1));  // the last with that doctor
  // Insurer 20 keeps patients 3 and 1 but drops patient 2, whose visit recorded 20 but who now
  // holds 21. Here the insurer filter follows the patient, unlike the visit list.
  dm.AbrirPaxVisitados({kDia.addDays(-1), kDia, 20, 0}, true);
  EXPECT_EQ(Ids(dm.IbqPaxVisitados, "HISTORIA"), (std::vector<int>{3, 1}));

  MessageRecorder msgs;
  TfListPaxVisitados w;
  w.show();
  w.Filtro->FrFechas->Dtp1->setDate(kDia.addDays(-1));
  w.Filtro->FrFechas->Dtp2->setDate(kDia);
  w.Filtro->CbMedico->SetKeyInt(50);
  TklReport r;
  w.Preparar(r);
  const QStringList t = Textos(r);
  // Unlike the visit list, this title joins the dates with "al" and appends the chosen doctor's
  // name.
  EXPECT_TRUE(t.contains("Listado de pacientes visitados del 19/05/2024 al 20/05/2024 DR. ALBA"));
  // 21/05/2024 is patient 1's last visit with doctor 50 (visit 4), so the printed report also uses
  // the doctor-limited ULTVIS.
  EXPECT_TRUE(t.contains("21/05/2024"));
  EXPECT_TRUE(t.contains("UNO, ANA"));
  EXPECT_EQ(msgs.Texts().join("|"), "");
}
