#include "core/twophase.h"

#include <stdexcept>

#include "core/tdm.h"

DosBases CommitDosBases(const std::function<void()>& documentos, const std::function<bool()>& principal,
                        const std::function<void()>& trasPrincipal, QString* error) {
  CommitMain();
  CommitDocs();
  DosBases fallo = DosBases::FalloDocumentos;
  try {
    Tdm->Ibt.Start();
    Tdm->IbtDoc.Start();
    if (documentos) documentos();
    fallo = DosBases::FalloPrincipal;
    if (principal && !principal()) {
      Tdm->Ibt.Rollback();
      Tdm->IbtDoc.Rollback();
      return DosBases::Cancelado;
    }
    Tdm->Ibt.Commit();
    fallo = DosBases::FalloDocumentosTrasPrincipal;
    if (trasPrincipal) trasPrincipal();
    Tdm->IbtDoc.Commit();
    return DosBases::Hecho;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    for (db::Transaction* t : {&Tdm->Ibt, &Tdm->IbtDoc}) {  // the main one, once committed, is not active
      try {
        if (t->Active()) t->Rollback();
      } catch (const std::exception&) {
      }
    }
    return fallo;
  }
}
