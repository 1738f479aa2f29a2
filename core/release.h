#pragma once
// A window done with what it showed ends the shared transaction, so that its next read starts afresh
// and its cursors close. Nothing happens while a unit of work is open on it.
namespace db {
class Transaction;
}

void ReleaseMain();
void ReleaseDocs();
void ReleaseTransaction(db::Transaction& tr);
