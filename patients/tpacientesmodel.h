#pragma once
// The patient list's rows: the keys of the current result in the list's order, and the shown
// columns of the rows on screen, read by key in small batches and kept for a bounded window.
#include <QAbstractTableModel>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "patients/tdmlistapacientes.h"

class TPacientesModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Columna {
    QString field;
    QString title;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  };
  static constexpr int kLote = 50;
  static constexpr int kLotesGuardados = 40;

  explicit TPacientesModel(QObject* parent = nullptr);
  ~TPacientesModel() override;
  void SetColumnas(std::vector<Columna> cols);
  const std::vector<Columna>& Columnas() const { return cols_; }
  QString Campo(int column) const;

  void SetClaves(std::vector<int> claves);
  const std::vector<int>& Claves() const { return claves_; }
  int Clave(int row) const { return row >= 0 && row < int(claves_.size()) ? claves_[size_t(row)] : 0; }
  int FilaDeClave(int historia) const;  // -1 when not in the result
  // The row's columns, read with their batch when not held; nullptr when out of range or unreadable.
  const TFilaPac* Fila(int row) const;
  // Forgets the rows held, so that they are read again.
  void Olvida();
  int Guardadas() const { return int(lotes_.size()) * kLote; }

  // The text a cell shows, masked for everyone but the administrator.
  QString Texto(int row, const QString& field) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;

 private:
  void LeeLote(int lote) const;
  std::vector<Columna> cols_;
  std::vector<QVariant> titleColors_;
  std::vector<int> claves_;
  mutable std::unordered_map<int, std::vector<TFilaPac>> lotes_;
  mutable std::list<int> usados_;  // most recent first
  mutable TLectorPacientes lector_{kLote};
};
