#pragma once
// The A4 report of one test of the tests tab: the practice's header with the patient, the test's
// rows, the doctor's name and signature with the data-protection footnote, the page footer.
#include <QString>

class QWidget;
class Tdmaler;
class TklReport;

// Prepares the report of test id. False with *error when it cannot: "El médico de esta prueba no
// existe." when the doctor who created it is gone.
bool PreparaInformePrueba(Tdmaler& dm, int id, TklReport& informe, QString* error);
// 'V' previews it, 'I' prints it on the default printer; failures in their box.
void ImprimePrueba(Tdmaler& dm, int id, QChar modo, QWidget* parent);
