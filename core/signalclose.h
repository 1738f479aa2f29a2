#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop logout, `kill`) end the program as "Salir" does: the open
// modal dialogs are cancelled, then the main window (MainWindow) is closed. Before there is a main
// window the start-up is cut short.

// Once the QApplication exists, and again once the database client has started: it sets handlers
// of its own for SIGTERM and SIGINT (which would cut every connection), and these replace them.
// The handlers stay until RemoveCloseOnSignals.
void InstallCloseOnSignals();
void RemoveCloseOnSignals();
// A signal asked the program to end.
bool CloseSignalled();
