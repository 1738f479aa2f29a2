#pragma once
// What feature folders hand to the visit window: pages for the tab positions the window leaves to
// them, and handlers for its buttons and openers that another folder serves. A position or button
// nobody serves stays disabled with kProximaVersion as its hint. Folders register while the program
// starts (their Register...Feature), before any visit window opens.
#include <QString>
#include <functional>
#include <map>

class QAbstractButton;
class QAction;
class QWidget;

inline const QString kProximaVersion = QStringLiteral("Disponible en una próxima versión");

// What a page or handler sees of the visit window it serves.
struct VisitaAbierta {
  QWidget* ventana = nullptr;
  std::function<int()> IdVisita;  // the stored visit shown; 0 while a new one is entered or none is
  std::function<int()> Historia;  // its patient's history number; 0 when none
  std::function<int()> Medico;    // its doctor's user id; 0 when none
  // The journal reads its visits again when next shown (an invoice was issued, ...); may be empty.
  std::function<void()> RecargaDiario = {};
};

struct VisitPage {
  QString name;     // object name of the tab's widget, "TsServicios"
  QString caption;  // empty: the window's own caption for the position
  // Position in MEDICOS.PERMISOS (1-10): the tab is page permiso - 1 and shows for a user whose
  // character there is "S".
  int permiso = 0;
  // Checked whenever the window is shown: false leaves the tab shown but disabled. None: enabled.
  std::function<bool()> enabled;
  // Builds the page once, when the window is created; the window takes ownership.
  std::function<QWidget*(const VisitaAbierta& visita)> create;
  // The user entered the tab, or the window moved to another visit while it is shown.
  std::function<void(QWidget* page, const VisitaAbierta& visita)> entered;
};

using VisitHandler = std::function<void(const VisitaAbierta& visita)>;

// Handlers by the object name of the button or menu action they serve.
inline constexpr const char* kRecetas = "SbRecetas";                  // report tab, "Recetas"
inline constexpr const char* kBuscarCitaAgenda = "acBuscarCitaAgenda";  // journal, "Buscar cita en agenda"
inline constexpr const char* kVerSms = "BbVerSms";                    // visit tab, "Ver SMS"
inline constexpr const char* kDiagnosticosMant = "SbCieMant";         // diagnoses tab, the catalogue

class VisitRegistry {
 public:
  // The positions the window does not fill itself: 5 "Servicios" and 10 "Pruebas".
  static bool PosicionLibre(int permiso) { return permiso == 5 || permiso == 10; }

  // A second page for one position replaces the first; a position the window fills itself is refused.
  bool AddPage(VisitPage page);
  void RemovePage(int permiso) { pages_.erase(permiso); }
  const VisitPage* Page(int permiso) const;

  void AddHandler(const QString& item, VisitHandler handler) { handlers_[item] = std::move(handler); }
  void RemoveHandler(const QString& item) { handlers_.erase(item); }
  // The handler of an item, or nullptr.
  const VisitHandler* Handler(const QString& item) const;

  // Serves a button or action by its object name: with a handler it is enabled and runs it (guarded)
  // with what visita answers at the click; without one it is disabled, kProximaVersion its hint.
  void Sirve(QAbstractButton* b, std::function<VisitaAbierta()> visita) const;
  void Sirve(QAction* a, std::function<VisitaAbierta()> visita) const;

  // The program's registry, filled by the feature folders.
  static VisitRegistry& Instance();

 private:
  std::map<int, VisitPage> pages_;
  std::map<QString, VisitHandler> handlers_;
};
