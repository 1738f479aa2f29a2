#pragma once
// Binds a control to a field of a DataSet, as data-aware controls do: OnDataChange shows the field on
// every open, scroll, refresh, post, cancel and append; the control calls Modified() when the user
// changes it (the dataset goes into Edit), and OnUpdateData writes it back on exit or before Post.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/db/dataset.h"

class QWidget;

// The control holds its link as a member. Esc drops a pending value. A line edit (or an editable
// combo box) bound to a text column takes at most as many characters as the column holds.
class TklDataLink : public QObject, public db::DataSetObserver {
 public:
  explicit TklDataLink(QWidget* control);
  ~TklDataLink() override;

  void SetDataSet(db::DataSet* ds);
  db::DataSet* DataSet() const { return ds_; }
  void SetDataField(const QString& name);
  const QString& DataField() const { return field_; }
  void SetReadOnly(bool v);
  bool ReadOnly() const { return readOnly_; }  // the link's own flag; see CanModify

  bool Active() const { return ds_ && ds_->Active(); }
  bool HasField() const;                    // active and the field is in the dataset
  db::DsField Field() const;                // only when HasField()
  bool CanModify() const;                   // HasField, not calculated, not ReadOnly
  bool Editing() const;                     // the dataset is in Edit or Insert
  bool Filling() const { return filling_; } // OnDataChange is running

  // The user changed the control: puts the dataset into Edit and marks the value pending.
  // False (and nothing happens) while filling or when the field cannot be modified.
  bool Modified();
  bool IsModified() const { return modified_; }
  // Writes a pending value through OnUpdateData; exceptions from it reach the caller.
  void UpdateRecord() override;
  // UpdateRecord as on leaving the control: an error is shown ("Error" box), the focus goes back to
  // the control, and the result is false.
  bool Flush();
  // Drops a pending value and shows the field again.
  void Reset();

  // Leaving the control writes its value whenever the dataset is editing, changed or not.
  bool WriteOnExit = false;

  std::function<void()> OnDataChange;   // show Field(), or an empty value when !HasField()
  std::function<void()> OnUpdateData;   // write the control's value into Field()
  // The control should (not) accept input; by default its "readOnly" property is set when it has one.
  std::function<void(bool readOnly)> OnReadOnlyChange;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DataSetReset() override;
  void RowChanged(int row) override;
  void RowInserted(int) override {}
  void RowRemoved(int) override {}
  void CurrentChanged(int row) override;
  void StateChanged(db::DsState state) override;
  void FieldChanged(int field) override;
  void DataSetDestroying() override;
  void ShowField();
  void UpdateReadOnly();
  void UpdateMaxLength();

  QPointer<QWidget> control_;
  db::DataSet* ds_ = nullptr;
  QString field_;
  bool readOnly_ = false;
  bool filling_ = false;
  bool modified_ = false;
  bool starting_ = false;  // Modified() is putting the dataset into Edit
  bool writing_ = false;   // OnUpdateData is running
  bool focusError_ = false;
  int ownMaxLength_ = -1;  // the control's own limit, kept while the link limits it; -1 when it does not
};

// What every data-aware control offers over its link. The control derives from its Qt widget first
// and from this second, so the link is made with the finished widget.
class TklDBControl {
 public:
  explicit TklDBControl(QWidget* control) : link_(control) {}
  virtual ~TklDBControl() = default;

  void SetDataSource(db::DataSet* ds) { link_.SetDataSet(ds); }
  db::DataSet* DataSource() const { return link_.DataSet(); }
  void SetDataField(const QString& name) { link_.SetDataField(name); }
  const QString& DataField() const { return link_.DataField(); }
  void SetReadOnly(bool v) { link_.SetReadOnly(v); }
  bool ReadOnly() const { return link_.ReadOnly(); }
  db::DsField Field() const { return link_.Field(); }
  TklDataLink& DataLink() { return link_; }

 protected:
  TklDataLink link_;
};
