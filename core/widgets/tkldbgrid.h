#pragma once
// A grid over a DataSet: one row per record, the selected row follows the dataset's current
// record and moves it. OnColResize tells of a column width changed; OnDrawCellBackground lets a
// window paint over a cell's background before its text is drawn.
#include <QStyle>
#include <QTableView>
#include <memory>

#include "core/db/datasetmodel.h"

class TklDBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TklDBGrid(QWidget* parent = nullptr);
  ~TklDBGrid() override;

  // A model of the grid's own over the dataset (nullptr: none).
  void SetDataSource(db::DataSet* ds);
  db::DataSet* DataSource() const;
  db::DataSetModel* DataModel() const { return model_.get(); }

 Q_SIGNALS:
  void OnColResize();
  // color: the background just painted; state: selected, focused...; col and row of the model.
  void OnDrawCellBackground(QPainter* painter, const QRect& rect, const QColor& color, QStyle::State state,
                            int col, int row);

 private:
  void FollowDataSet(int row);
  void CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  std::unique_ptr<db::DataSetModel> model_;
  bool syncing_ = false;
};
