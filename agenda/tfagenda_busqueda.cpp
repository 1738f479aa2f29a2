// The day view's advanced search of free slots, the day sheet and reminder printing, templates and
// the sending of reminders. They come with a later version: their buttons are disabled.
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "agenda/tfagenda.h"
#include "core/controlhelpers.h"
#include "core/visitregistry.h"

void TfAgenda::CreaPanelBusqueda() {
  auto* l = new QVBoxLayout(PanelBusqueda);
  auto* aviso = Named(new QLabel(kProximaVersion, PanelBusqueda), "LbBusquedaProxima");
  aviso->setWordWrap(true);
  l->addWidget(aviso);
  l->addStretch();
  for (QToolButton* b : {SbBusquedaAvanzada, SbBuscar, SbImprimir, SbEnviar, SbPlantillas}) {
    b->setEnabled(false);
    b->setToolTip(kProximaVersion);
  }
}

void TfAgenda::Limpiar() {}
void TfAgenda::CargaDuraciones() {}
void TfAgenda::BusquedaAvanzada() {}
void TfAgenda::Imprimir() {}
void TfAgenda::Enviar() {}
void TfAgenda::Plantillas() {}
