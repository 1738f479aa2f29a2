#pragma once
// The billing data modules' writes: a row another workstation holds (the transactions never wait)
// or changed meanwhile ends in the standard "El registro ha sido modificado o borrado por otro
// usuario.", any other failure in its own text.
#include <QString>
#include <functional>

// Runs f; false with *error when it raised.
bool Escribe(QString* error, const std::function<void()>& f);
// f as one unit on the main transaction, rolled back when it raises.
bool EscribePrincipal(const std::function<void()>& f, QString* error);
