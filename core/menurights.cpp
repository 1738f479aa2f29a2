/*
 * Builds the menu tree on which rights are edited, and keeps in memory the denied options of one
 * user or of all users, matching table menusu, where each row denies one option to one user.
 * TMenuTree flattens MainMenuMap into nodes indexed by position. TMenuRights changes a row and the
 * in-memory set together. The operations that change several rows run in a savepoint or main unit
 * and put the set back when they throw or fail.
 */
#include "core/menurights.h"

#include <map>

#include "core/db/dataset.h"
#include "core/menumap.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

namespace {
constexpr int kMaxDepth = 3;  // levels below a top menu
}

TMenuTree::TMenuTree() {
  std::map<QString, int> index;
  for (const MenuEntry& e : MainMenuMap()) {
    const QString name = QString::fromLatin1(e.name);
    const QString caption = QString::fromUtf8(e.caption);
    if (caption == QLatin1String("-")) continue;
    TMenuNode n;
    n.name = name;
    // Accelerator marks go: "&Archivo" becomes "Archivo".
    n.caption = QString(caption).remove(QLatin1Char('&'));
    if (e.parent) {
      // Children of skipped menus (the administrator's, separators) are skipped with them.
      auto it = index.find(QString::fromLatin1(e.parent));
      // An unknown parent, such as the skipped administrator menu, drops the entry, so whole
      // skipped branches disappear.
      if (it == index.end()) continue;
      n.parent = it->second;
      n.depth = nodes_[size_t(n.parent)].depth + 1;
      if (n.depth > kMaxDepth) continue;
    } else if (name == QLatin1String("miAdministrador")) {
      continue;
    }
    // The index is recorded before push_back, so it is the new node's position.
    index[name] = int(nodes_.size());
    if (n.parent >= 0) nodes_[size_t(n.parent)].children.push_back(int(nodes_.size()));
    nodes_.push_back(n);
  }
  // The map lists each submenu's items right after it, so the vector is already in menu order.
}

int TMenuTree::Find(const QString& name) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].name == name) return int(i);
  // A linear search; -1 when no node has the name.
  return -1;
}

std::vector<int> TMenuTree::Ancestors(int node) const {
  std::vector<int> out;
  for (int p = nodes_[size_t(node)].parent; p >= 0; p = nodes_[size_t(p)].parent) out.push_back(p);
  return out;
}

std::vector<int> TMenuTree::Descendants(int node) const {
  std::vector<int> out;
  for (int c : nodes_[size_t(node)].children) {
    out.push_back(c);
    // Depth first, each node before its own descendants.
    const std::vector<int> below = Descendants(c);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

QString TMenuTree::Path(int node) const {
  QString path = nodes_[size_t(node)].caption;
  // Each ancestor is put in front, giving for example "Ventas : Facturas : Nueva".
  for (int p : Ancestors(node)) path = nodes_[size_t(p)].caption + QStringLiteral(" : ") + path;
  return path;
}

void TMenuTree::SetTick(std::vector<bool>& ticks, int node, bool ticked) const {
  ticks[size_t(node)] = ticked;
  // Ticking also ticks every ancestor, so the item stays reachable; unticking clears every
  // descendant.
  for (int n : ticked ? Ancestors(node) : Descendants(node)) ticks[size_t(n)] = ticked;
}

void TMenuRights::Load() {
  denied_.clear();
  db::Query q(Tdm->Ibt);
  // Fills the set with every user's rows.
  for (OpenQuery(q, "select idusu,opcion from menusu order by idusu"); !q.Eof(); q.Next())
    denied_.insert({q.Fields(0).AsInt(), q.Fields(1).AsString()});
}

void TMenuRights::Load(int idUsu) {
  denied_.clear();
  db::Query q(Tdm->Ibt);
  for (OpenQuery(q, "select idusu,opcion from menusu where idusu=?", {idUsu}); !q.Eof(); q.Next())
    denied_.insert({q.Fields(0).AsInt(), q.Fields(1).AsString()});
}

bool TMenuRights::Denied(int idUsu, const QString& opcion) const { return denied_.count({idUsu, Key(opcion)}) > 0; }

void TMenuRights::Allow(int idUsu, const QString& opcion) {
  // Skips users and options not denied, which avoids a pointless statement.
  if (!Denied(idUsu, opcion)) return;
  ExecMain("delete from menusu where idusu=? and opcion=?", {idUsu, Key(opcion)});
  denied_.erase({idUsu, Key(opcion)});
}

void TMenuRights::Deny(int idUsu, const QString& opcion) {
  if (Denied(idUsu, opcion)) return;
  Tdm->Ibt.StartIfNeeded();
  db::Query q(Tdm->Ibt, "insert into menusu (idusu,opcion) values (?,?)");
  q.BindAll({idUsu, Key(opcion)});
  try {
    db::ExecuteOnRow(q);
  } catch (const db::Error& e) {
    // Another workstation denied it since the rights were read.
    constexpr long kUniqueKey = 335544665;
    // A unique-key clash from a concurrent insert becomes db::ConflictError; other errors
    // propagate as they are.
    if (e.HasCode(kUniqueKey)) throw db::ConflictError();
    throw;
  }
  denied_.insert({idUsu, Key(opcion)});
}

void TMenuRights::Unit(const char* savepoint, const std::function<void()>& f) {
  // A copy of the set is put back on any exception, then the exception is thrown again.
  const auto antes = denied_;
  try {
    EnSavepoint(Tdm->Ibt, savepoint, f);
  } catch (...) {
    denied_ = antes;
    throw;
  }
}

void TMenuRights::AllowWithAncestors(const TMenuTree& tree, int idUsu, int node) {
  Unit("MENUSU_PERMITE", [&] {
    Allow(idUsu, tree.Node(node).name);
    for (int p : tree.Ancestors(node)) Allow(idUsu, tree.Node(p).name);
  });
}

void TMenuRights::DenyWithDescendants(const TMenuTree& tree, int idUsu, int node) {
  Unit("MENUSU_DENIEGA", [&] {
    Deny(idUsu, tree.Node(node).name);
    for (int c : tree.Descendants(node)) Deny(idUsu, tree.Node(c).name);
  });
}

bool TMenuRights::Save(const std::function<void()>& f, QString* error) {
  const auto antes = denied_;
  // MainUnit reports failure through its result and *error rather than by throwing.
  if (MainUnit(f, error)) return true;
  denied_ = antes;
  return false;
}

bool TMenuRights::SaveUser(const TMenuTree& tree, int idUsu, const std::vector<bool>& ticks, QString* error) {
  return Save(
      [&] {
        // Every node is written, allowed when ticked and denied otherwise. ticks needs tree.Size()
        // entries.
        for (int i = 0; i < tree.Size(); ++i) {
          if (ticks[size_t(i)])
            Allow(idUsu, tree.Node(i).name);
          else
            Deny(idUsu, tree.Node(i).name);
        }
      },
      error);
}
