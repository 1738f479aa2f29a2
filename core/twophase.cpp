/*
 * Opens the documents unit before the main one and commits it after the main one. Any exception is
 * turned into the stage it came from, so a caller learns whether the main database had already
 * committed.
 */
#include "core/twophase.h"

#include <stdexcept>

#include "core/db/unitofwork.h"
#include "core/tdm.h"

DosBases CommitDosBases(const std::function<void()>& documentos, const std::function<bool()>& principal,
                        const std::function<void()>& trasPrincipal, QString* error) {
  // Each step first sets `fallo` to its own stage, so the catch returns the stage of the step that
  // threw. For example, a throw from trasPrincipal or from docs.Commit returns
  // FalloDocumentosTrasPrincipal.
  DosBases fallo = DosBases::FalloDocumentos;
  try {
    db::UnitOfWork docs(Tdm->IbtDoc, db::UnitEnd::Hard);
    fallo = DosBases::FalloPrincipal;
    db::UnitOfWork main(Tdm->Ibt, db::UnitEnd::Hard);
    fallo = DosBases::FalloDocumentos;
    if (documentos) documentos();
    fallo = DosBases::FalloPrincipal;
    if (principal && !principal()) return DosBases::Cancelado;  // both units roll back
    main.Commit();
    fallo = DosBases::FalloDocumentosTrasPrincipal;
    if (trasPrincipal) trasPrincipal();
    docs.Commit();
    return DosBases::Hecho;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return fallo;
  }
}
