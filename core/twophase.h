#pragma once
// Writing to the main and the documents database as one step. The documents are written first
// and committed last: a document that cannot change stops everything before the main database
// changes, and the documents commit only once the main part has.
#include <QString>
#include <functional>

enum class DosBases {
  Hecho,
  Cancelado,                // the main step returned false: both rolled back
  FalloDocumentos,          // the documents step failed: both rolled back
  FalloPrincipal,           // the main step or its commit failed: both rolled back
  FalloDocumentosTrasPrincipal,  // the main part is committed, the documents are rolled back
};

// Opens a unit of work on Tdm's documents and main transactions, runs `documentos` (on IbtDoc) and
// `principal` (on Ibt), commits the main one, runs `trasPrincipal` and commits the documents. Both
// transactions end hard. Writes another module left pending on either refuse it (FalloDocumentos,
// FalloPrincipal) and stay as they were. *error gets the failure's text.
DosBases CommitDosBases(const std::function<void()>& documentos, const std::function<bool()>& principal,
                        const std::function<void()>& trasPrincipal = nullptr, QString* error = nullptr);
