/*
 * Prick readings against the panel idPrick. Each row is either a heading (Titulo) or a test.
 * Headings are read-only, red, bold and underlined. A cursor handler keeps the current cell off
 * headings and off the name column. Filas reads papule and erythema as whole millimetres,
 * negatives becoming 0, and cuts crosses and CAP to 50 characters. Abre titles the window with the
 * panel's name. It loads the rows and places the cursor on the first visible test's papule cell.
 */
#include "diagnosis/tfalerintroprick.h"

#include <QCheckBox>
#include <QTableWidget>

#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

TfAlerIntroPrick::TfAlerIntroPrick(Tdmaler& dm, QWidget* parent)
    : TfAlerIntro(dm, parent, "fAlerIntroPrick",
                  {QStringLiteral("Prueba"), QStringLiteral("Papula (mm)"), QStringLiteral("Eritema (mm)"),
                   QStringLiteral("Cruces"), QStringLiteral("CAP")},
                  QSize(760, 620)) {
  // The test's column never takes the cursor, and the cursor passes over headings the way it goes
  // (down at the first row, up at the last).
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int fila, int col, int antes, int) {
    // Ignores the row -1 Qt reports when there is no current cell, and any row past filas_.
    if (fila < 0 || fila >= int(filas_.size())) return;
    int destino = fila;
    if (filas_[size_t(fila)].Titulo()) {
      // The search goes the way the cursor moved. Example: from row 5 onto heading row 4, paso is
      // -1, so rows 4, 3 and up are tried. If every row above is a heading, the search turns
      // downward.
      const int paso = fila < antes ? -1 : 1;
      const auto busca = [&](int desde, int p) {
        for (int r = desde; r >= 0 && r < int(filas_.size()); r += p)
          if (!filas_[size_t(r)].Titulo() && !DBGrid1->isRowHidden(r)) return r;
        return -1;
      };
      destino = busca(fila, paso);
      if (destino < 0) destino = busca(fila, -paso);
      // No visible test row exists in either direction, so the cursor stays.
      if (destino < 0) return;
    }
    // setCurrentCell calls this handler again. The second call lands on a test row in a data
    // column, so the condition is false and it stops.
    if (destino != fila || col == cPrueba) DBGrid1->setCurrentCell(destino, col == cPrueba ? cPapula : col);
  });
  // Filtra was connected in the base constructor, before this slot, so rows are already filtered
  // here. If row 0 is a heading, the handler above moves on down.
  connect(CbOpcionales, &QCheckBox::toggled, this, [this] { DBGrid1->setCurrentCell(0, cPapula); });
}

void TfAlerIntroPrick::Abre() {
  Guarded([&] {
    QString nombre;
    // The last matching panel wins. A blank or missing name only warns, and the rows still load.
    for (const auto& [id, n] : dm_.Plantillas())
      if (id == idPrick) nombre = n.trimmed();
    if (nombre.isEmpty()) MsgAtencion(QStringLiteral("No se ha encontrado la plantilla Prick."));
    setWindowTitle((swAlta ? QStringLiteral("Nuevo") : QStringLiteral("Editar")) + QStringLiteral(" Prick ") + nombre +
                   QStringLiteral(" de ") + NomPax);
    CargaDatosPrick();
  });
  // Outside Guarded, so it runs even when loading threw.
  for (int r = 0; r < DBGrid1->rowCount(); ++r)
    if (!DBGrid1->isRowHidden(r) && !filas_[size_t(r)].Titulo()) {
      DBGrid1->setCurrentCell(r, cPapula);
      break;
    }
}

void TfAlerIntroPrick::CargaDatosPrick() {
  HourGlass hg;
  filas_ = dm_.CargaDatosPrick(idPrick, swAlta ? 0 : idCreado);
  DBGrid1->setRowCount(0);
  QFont titulo = DBGrid1->font(), prueba = DBGrid1->font();
  titulo.setPointSize(10);
  titulo.setBold(true);
  titulo.setUnderline(true);
  prueba.setPointSize(9);
  // 0 or negative shows as an empty cell instead of "0".
  const auto numero = [](int n) { return n > 0 ? QString::number(n) : QString(); };
  for (const aler::FilaPrick& f : filas_) {
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    const QString textos[] = {f.texto, numero(f.papula), numero(f.eritema), f.cruces, f.cap};
    for (int c = 0; c < 5; ++c) {
      auto* i = new QTableWidgetItem(textos[c]);
      // The test's name is never typed into, nor any cell of a heading.
      if (c == cPrueba || f.Titulo()) i->setFlags(i->flags() & ~Qt::ItemIsEditable);
      if (c == cPrueba) {
        i->setFont(f.Titulo() ? titulo : prueba);
        if (f.Titulo()) i->setForeground(Qt::red);
      }
      DBGrid1->setItem(r, c, i);
    }
  }
  Filtra();
}

std::vector<aler::FilaPrick> TfAlerIntroPrick::Filas() const {
  std::vector<aler::FilaPrick> v = filas_;
  for (int r = 0; r < int(v.size()) && r < DBGrid1->rowCount(); ++r) {
    aler::FilaPrick& f = v[size_t(r)];
    // Non-numbers read as 0 and negatives become 0: "abc" gives 0, "-3" gives 0, " 7 " gives 7.
    f.papula = std::max(0, DBGrid1->item(r, cPapula)->text().trimmed().toInt());
    f.eritema = std::max(0, DBGrid1->item(r, cEritema)->text().trimmed().toInt());
    // Trimmed first, then cut to its first 50 characters.
    f.cruces = DBGrid1->item(r, cCruces)->text().trimmed().left(50);
    f.cap = DBGrid1->item(r, cCap)->text().trimmed().left(50);
  }
  return v;
}

std::vector<bool> TfAlerIntroPrick::Visibles() const {
  std::vector<bool> v;
  for (const aler::FilaPrick& f : Filas()) v.push_back(f.Visible());
  return v;
}

void TfAlerIntroPrick::BbGuardarClick() {
  HourGlass hg;
  // A new test passes 0, and editing saves over idCreado, always against panel idPrick.
  Guardado(dm_.GuardaPrick(swAlta ? 0 : idCreado, historia, idVisita, idPrick, Filas()));
}
