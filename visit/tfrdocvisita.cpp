/*
 * Puts the patient document frame on the visit's documents tab and routes its add, scan and delete
 * callbacks here. Adding a file or a scan first needs a stored visit. The frame reloads only when
 * the visit changes, and each successful change asks the journal to reload.
 */
#include "visit/tfrdocvisita.h"

#include <QVBoxLayout>

#include "core/doors.h"
#include "core/msgbox.h"
#include "core/widgets/marcodocumentos.h"

TfrDocVisita::TfrDocVisita(QWidget* parent) : QWidget(parent) {
  FrArchivos = Patients().Documentos(this);
  FrArchivos->ColumnasVisita();
  FrArchivos->OnAddArch = [this](const QStringList& files) { AnadirArchivo(files); };
  FrArchivos->OnAddScan = [this] { AnadirEscaner(); };
  FrArchivos->OnDelDoc = [this] { EliminaDocumento(); };
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(FrArchivos);
}

void TfrDocVisita::Muestra() {
  const int visita = IdVisita();
  // cargada_ starts at -1, so the first call always loads, even for visit 0.
  if (visita == cargada_) {
    FrArchivos->Repinta();
    return;
  }
  cargada_ = visita;
  FrArchivos->Muestra(QStringLiteral("VIS"), visita ? Historia() : 0, visita, 0);
}

bool TfrDocVisita::HayVisita() {
  if (IdVisita() != 0) return true;
  MsgInfo(QStringLiteral("Antes de adjuntar documentos debe introducir una visita.\nPara crear una visita clique el "
                         "botón \"Nueva visita\" situado en la esquina inferior izquierda."));
  return false;
}

void TfrDocVisita::Recarga() {
  if (FrArchivos->UltimaAccionOk() && RecargaDiario) RecargaDiario();
}

void TfrDocVisita::AnadirArchivo(const QStringList& files) {
  if (!HayVisita()) return;
  // Loads the current visit's documents first, so the file goes to this visit.
  Muestra();
  FrArchivos->AnadeArchivos(files);
  Recarga();
}

void TfrDocVisita::AnadirEscaner() {
  if (!HayVisita()) return;
  Muestra();
  FrArchivos->AnadeEscaneo();
  Recarga();
}

void TfrDocVisita::EliminaDocumento() {
  const int visita = IdVisita(), historia = Historia();
  // Builds the log comment, e.g. HIST=12 VISITA=345 FECHA=… ARCH=… DES=….
  FrArchivos->EliminaBloqueable(29, [&](const QString& fecha, const QString& archivo, const QString& descripcion) {
    return QStringLiteral("HIST=%1 VISITA=%2 FECHA=%3 ARCH=%4 DES=%5").arg(historia).arg(visita).arg(fecha, archivo, descripcion);
  });
  Recarga();
}

bool TfrDocVisita::GuardaDocumento(const QString& archivo, const QString& descripcion) {
  Muestra();
  const bool ok = FrArchivos->GuardarArchivo(archivo, descripcion);
  // Forces the next Muestra to reload, so the new document shows.
  cargada_ = -1;
  if (ok && RecargaDiario) RecargaDiario();
  return ok;
}
