#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <memory>

#include "core/msgbox.h"
#include "patients/tfcamposp.h"
#include "patients/tfdocumentos.h"
#include "patients/tfdocumentosetiquetas.h"
#include "patients/tfformularios.h"
#include "patients/tfordenplan.h"
#include "patients/tfpacientes.h"
#include "patients/tfparrafos.h"
#include "patients/tfpiepagina.h"
#include "patients/tfplantillas.h"
#include "patients/tfrectificahist.h"
#include "testenv.h"

// The windows that commit the shared transactions when they close: a commit the database refuses
// shows its box and the window still closes, instead of the error escaping from the button and
// keeping the window open for good.
TEST(PatientWindows, ACommitRefusedOnClosingIsShownAndTheWindowCloses) {
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> windows = {
      {"TfPacientes", [] { return std::make_unique<TfPacientes>(); }},
      {"TfParrafos", [] { return std::make_unique<TfParrafos>(); }},
      {"TfPlantillas", [] { return std::make_unique<TfPlantillas>(); }},
      {"TfOrdenplan", [] { return std::make_unique<TfOrdenplan>(); }},
      {"TfPiepagina", [] { return std::make_unique<TfPiepagina>(); }},
      {"TfRectificaHist", [] { return std::make_unique<TfRectificaHist>(); }},
      {"TfFormularios", [] { return std::make_unique<TfFormularios>(); }},
      {"TfCamposp", [] { return std::make_unique<TfCamposp>(QStringLiteral("HIST")); }},
      {"TfDocumentos", [] { return std::make_unique<TfDocumentos>(); }},
  };
  TestApp app;
  CommitsRefused commits(app);
  for (const auto& [name, make] : windows) {
    MessageRecorder rec;
    std::unique_ptr<QDialog> w = make();
    w->show();
    commits.Refuse(true);
    EXPECT_NO_THROW(w->reject()) << name;
    commits.Refuse(false);
    EXPECT_FALSE(w->isVisible()) << name;
    EXPECT_TRUE(rec.Contains("Confirmacion rechazada por la prueba")) << name << ": " << rec.Texts().join("|").toStdString();
  }
}

// The labels window commits the documents database as it goes away: a refused commit is shown,
// not a program ended from a destructor.
TEST(PatientWindows, TheDocumentLabelsWindowShowsARefusedCommitWhenItGoes) {
  TestApp app;
  CommitsRefused commits(app, true);
  MessageRecorder rec;
  {
    TfDocumentosEtiquetas w;
    w.show();
    commits.Refuse(true);
    w.reject();
  }
  commits.Refuse(false);
  EXPECT_TRUE(rec.Contains("Confirmacion rechazada por la prueba")) << rec.Texts().join("|").toStdString();
}
