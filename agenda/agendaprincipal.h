#pragma once
// How the programs open the appointment book: inside clinora as a modal window, or as citaria's
// main window.
class QMainWindow;
class QWidget;

// The book as citaria's main window: created for the user already settled in klConfig; closing it
// writes the logout to the activity log and ends the program.
QMainWindow* CreaAgendaPrincipal();

// The book inside clinora, shown modally over owner and freed when closed (the "Agenda" menu item
// without AgendaIndepe).
void AbreAgenda(QWidget* owner);
// The visit journal's "Buscar cita en agenda": the book with the journal row's doctor and patient.
void AbreAgendaDesdeVisitas(QWidget* owner, int agenda, int historia);
// The main menu's "Agenda" (and its desktop tiles).
void AgendaDesdeMenu(QWidget* owner);
