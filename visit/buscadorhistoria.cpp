/*
 * Builds and shows a popup menu for finding a patient history, with three search commands, a
 * "today's agenda" command and a list of recently used histories. AbreBuscar stores the caller's
 * tag before showing the menu, and every action reads that tag when triggered. A picked history
 * reaches the owner through the Elegida callback, either from a search dialog run by
 * BuscarPaciente or from a recent entry.
 */
#include "visit/buscadorhistoria.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include "core/startup.h"
#include "core/widgets/buscapaciente.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfbrowsef.h"
#include "visit/tdmv.h"

TBuscadorHistoria::TBuscadorHistoria(QWidget* parent) : QObject(parent), parent_(parent) {
  PumBuscar = new QMenu(parent);
  PumBuscar->setObjectName(QStringLiteral("PumBuscar"));
  ReconstruyeMenuRecientes();
}

void TBuscadorHistoria::AbreBuscar(const QPoint& pos, int tag) {
  PumBuscarTag = tag;
  // The agenda action only shows for tag 2.
  actBuscar_[3]->setVisible(tag == 2);
  PumBuscar->popup(pos);
}

void TBuscadorHistoria::ReconstruyeMenuRecientes() {
  // Clearing discards the previous actions, so actBuscar_ is refilled on every rebuild.
  PumBuscar->clear();
  const char* comandos[] = {"Buscar por apellidos  F1", "Buscar por fecha de nacimiento  F2", "Buscar por DNI  F3",
                            "Buscar en la agenda de hoy  F4"};
  for (int i = 0; i < 4; ++i) {
    actBuscar_[i] = PumBuscar->addAction(QString::fromUtf8(comandos[i]));
    actBuscar_[i]->setObjectName(QStringLiteral("miBuscar%1").arg(i + 1));
    connect(actBuscar_[i], &QAction::triggered, this, [this, i] {
      if (i == 3) {
        if (AgendaHoy) AgendaHoy();
      } else {
        // Items 0 to 2 become commands 1 to 3 (surnames, birth date, DNI).
        BuscarPaciente(i + 1, PumBuscarTag);
      }
    });
  }
  actBuscar_[3]->setVisible(PumBuscarTag == 2);
  if (Recientes.empty()) return;
  PumBuscar->addSeparator();
  for (int h : Recientes) {
    // Each history's name is looked up once and cached; without TextoHistoria it stays empty.
    if (!nombres_.count(h)) nombres_[h] = TextoHistoria ? TextoHistoria(h) : QString();
    QAction* a = PumBuscar->addAction(nombres_[h] + QStringLiteral(" (%1)").arg(h));
    a->setData(h);
    connect(a, &QAction::triggered, this, [this, h] {
      if (Elegida) Elegida(h, PumBuscarTag);
    });
  }
}

void TBuscadorHistoria::AnadeHistoriaReciente(int historia, const QString& nombre) {
  if (historia == 0) return;
  // An empty name falls back to the TextoHistoria lookup when that callback is set.
  nombres_[historia] = nombre.isEmpty() && TextoHistoria ? TextoHistoria(historia) : nombre;
  Tdmv::AnadeHistoriaReciente(Recientes, historia);
  ReconstruyeMenuRecientes();
}

void TBuscadorHistoria::BuscarPaciente(int comando, int tag) {
  QString filtro;
  if (!Tdmv::EsAdministrador())
    filtro = tag == 1 ? QStringLiteral("(lopdno is null or lopdno<>'S')") : PatientFilter();
  int historia = 0;
  if (comando == 2) {
    TFBrowsef b(parent_);
    ConfiguraBusquedaPaciente(b, filtro);
    b.BrowseFecCaption = QStringLiteral("Busqueda de pacientes por fecha de nacimiento");
    if (b.exec() == QDialog::Accepted) historia = b.BrowseFecReturn;
  } else {
    TfBrowseb b(parent_);
    ConfiguraBusquedaPaciente(b, comando == 3 ? TBusquedaPaciente::Dni : TBusquedaPaciente::Apellidos, filtro);
    if (comando == 3) b.Browse4Caption = QStringLiteral("Busqueda de pacientes por DNI");
    if (b.exec() == QDialog::Accepted) historia = b.Browse4Return;
  }
  // On cancel historia stays 0, so Elegida is not called.
  if (historia != 0 && Elegida) Elegida(historia, tag);
}
