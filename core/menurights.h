#pragma once
// Menu rights: a MENUSU row (user, item name) denies that main-menu item to the user. The tree the
// rights editors show is the main menu without "Administrador" and without separators; denying an
// item denies everything under it, allowing one allows every menu above it.
#include <QString>
#include <functional>
#include <set>
#include <utility>
#include <vector>

struct TMenuNode {
  QString name, caption;
  int parent = -1;
  int depth = 0;  // 0 for a top menu
  std::vector<int> children;
};

class TMenuTree {
 public:
  TMenuTree();  // from the main menu map, in menu order
  const std::vector<TMenuNode>& Nodes() const { return nodes_; }
  int Size() const { return int(nodes_.size()); }
  const TMenuNode& Node(int i) const { return nodes_[size_t(i)]; }
  int Find(const QString& name) const;             // -1 when absent
  std::vector<int> Ancestors(int node) const;      // nearest first
  std::vector<int> Descendants(int node) const;    // every depth, in menu order
  QString Path(int node) const;                    // "Maestros : Recetas : Medicamentos"
  // A tick per node: unticking unticks everything below, ticking ticks every menu above.
  void SetTick(std::vector<bool>& ticks, int node, bool ticked) const;

 private:
  std::vector<TMenuNode> nodes_;
};

class TMenuRights {
 public:
  // The MENUSU rows of every user, or of one.
  void Load();
  void Load(int idUsu);
  bool Denied(int idUsu, const QString& opcion) const;
  void Allow(int idUsu, const QString& opcion);  // removes the row when there is one
  void Deny(int idUsu, const QString& opcion);   // adds the row when missing

  // Each writes its rows as one unit: a failure takes them back and raises again.
  void AllowWithAncestors(const TMenuTree& tree, int idUsu, int node);
  void DenyWithDescendants(const TMenuTree& tree, int idUsu, int node);
  // Runs f, the changes of one save, as one unit on the main transaction and commits it; a failure takes
  // back every row f wrote (and the rights read back) and *error says why.
  bool Save(const std::function<void()>& f, QString* error);
  // One user's whole tree, saved so: a row for each unticked node, none for a ticked one.
  bool SaveUser(const TMenuTree& tree, int idUsu, const std::vector<bool>& ticks, QString* error);

 private:
  static QString Key(const QString& opcion) { return opcion.left(30); }
  void Unit(const char* savepoint, const std::function<void()>& f);
  std::set<std::pair<int, QString>> denied_;
};
