#pragma once
// A data grid over PACIENTES of a real database: a QTableView on a db::DataSetModel with the
// columns a patient list designs (HISTORIA, NOMBRE, APP1, APP2, POBLACION), five patients open.
#include <gtest/gtest.h>

#include <QHash>
#include <QHeaderView>
#include <QTableView>
#include <memory>

#include "core/db/database.h"
#include "core/db/datasetmodel.h"
#include "core/db/query.h"
#include "testenv.h"

// A grid model that keeps the title colours it is given (as ForegroundRole header data).
class TitleColorModel : public db::DataSetModel {
 public:
  using db::DataSetModel::DataSetModel;
  bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) override {
    if (o != Qt::Horizontal || role != Qt::ForegroundRole) return db::DataSetModel::setHeaderData(section, o, value, role);
    colors_[section] = value;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::ForegroundRole) return colors_.value(section);
    return db::DataSetModel::headerData(section, o, role);
  }

 private:
  QHash<int, QVariant> colors_;
};

class PatientGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(folder_.File("clinora.db"));
    tr_ = std::make_unique<db::Transaction>(db_);
    const char* rows[][5] = {{"9001", "ANA", "GARCIA", "LOPEZ", "SORIA"},
                             {"9002", "BEA", "MARTIN", "RUIZ", "LEON"},
                             {"9003", "CARLOS", "PEREZ", "GIL", "AVILA"},
                             {"9004", "DIANA", "SANZ", "DIAZ", "BURGOS"},
                             {"9005", "ELENA", "MORENO", "VIDAL", "LUGO"}};
    for (auto& r : rows) {
      db::Query q(*tr_, "insert into PACIENTES (HISTORIA, NOMBRE, APP1, APP2, POBLACION) values (?, ?, ?, ?, ?)");
      q.BindAll({QString(r[0]).toInt(), r[1], r[2], r[3], r[4]});
      q.Execute();
    }
    ds_ = std::make_unique<db::DataSet>(*tr_);
    ds_->Open("select HISTORIA, NOMBRE, APP1, APP2, POBLACION from PACIENTES where HISTORIA > 9000 order by HISTORIA");
  }
  void TearDown() override {
    grids_.clear();
    models_.clear();
    ds_.reset();
    if (tr_->Active()) tr_->Rollback();
    tr_.reset();
    db_.Close();
  }

  // A grid with the designed columns (fresh each time, as when a window is created again).
  template <class Model = db::DataSetModel>
  QTableView* NewGrid(const QString& name = QStringLiteral("DBGrid1")) {
    auto model = std::make_unique<Model>(ds_.get());
    model->SetColumns({{"HISTORIA", "Historia", Qt::AlignRight | Qt::AlignVCenter},
                       {"NOMBRE", "Nombre"},
                       {"APP1", "Apellido 1"},
                       {"APP2", "Apellido 2"},
                       {"POBLACION", "Población"}});
    auto grid = std::make_unique<QTableView>();
    grid->setObjectName(name);
    grid->setModel(model.get());
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->resize(600, 300);
    for (int c = 0; c < 5; ++c) grid->setColumnWidth(c, 100);
    models_.push_back(std::move(model));
    grids_.push_back(std::move(grid));
    return grids_.back().get();
  }
  static db::DataSetModel* Model(QTableView* grid) { return static_cast<db::DataSetModel*>(grid->model()); }
  // Fields in the order the user sees them, hidden ones left out.
  static QStringList VisibleFields(QTableView* grid) {
    QStringList out;
    QHeaderView* h = grid->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
      const int c = h->logicalIndex(v);
      if (!h->isSectionHidden(c)) out << Model(grid)->Columns()[size_t(c)].field;
    }
    return out;
  }

  TestProgramFolder folder_;
  db::Database db_;
  std::unique_ptr<db::Transaction> tr_;
  std::unique_ptr<db::DataSet> ds_;
  std::vector<std::unique_ptr<db::DataSetModel>> models_;
  std::vector<std::unique_ptr<QTableView>> grids_;
};
