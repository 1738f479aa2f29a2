#pragma once
// The standard patient searches over the lookup dialogs: by surnames (F1), by birth date (F2)
// and by DNI (F3), on Tdm's search dataset.
#include <QString>

class QWidget;
class TfBrowseb;
class TFBrowsef;

enum class TBusquedaPaciente { Apellidos, FechaNacimiento, Dni };

// Apellidos or Dni; filtro is an SQL condition on PACIENTES (PatientFilter() for the usual search).
void ConfiguraBusquedaPaciente(TfBrowseb& f, TBusquedaPaciente tipo, const QString& filtro);
void ConfiguraBusquedaPaciente(TFBrowsef& f, const QString& filtro);

// Runs the search with the patient filter of the current user; the history number chosen, or 0.
// contiene opens the surname and DNI searches in the contains-only mode.
int BuscarPaciente(QWidget* parent, TBusquedaPaciente tipo, bool contiene = false);
