#pragma once
// Per-user window layouts: position, size, maximised state and grid columns of each window,
// kept in the ini file "forms<user>.ini" of the program folder under the window's name. Best
// effort: a file that cannot be read or written leaves the windows as designed.
#include <QByteArray>
#include <QString>
#include <memory>

class QTableView;
class QWidget;
class TklIniFile;

class TklFormUtils {
 public:
  // Opens the ini file; "" opens "forms.ini" in the program folder.
  explicit TklFormUtils(const QString& FicheroIni = {});
  ~TklFormUtils();
  TklFormUtils(const TklFormUtils&) = delete;
  TklFormUtils& operator=(const TklFormUtils&) = delete;

  bool Connected() const { return connected_; }
  QString FileName() const;

  // Call in this order when the window is created (position first), and the saves on close.
  void LoadFormPosition(QWidget* form, int VersionMinima);
  void SaveFormPosition(QWidget* form, int VersionMinima);
  void LoadGridColumns(QWidget* form, QTableView* grid, int VersionMinima);
  void LoadGridColumns(const QString& section, QTableView* grid, int VersionMinima);
  void SaveGridColumns(QWidget* form, QTableView* grid, int VersionMinima);
  void SaveGridColumns(const QString& section, QTableView* grid, int VersionMinima);

  // The column layout as stored: <name>_Ver, <name>_Num and chunks <name>_1..N of at most
  // 500 bytes, each written as upper-case hexadecimal.
  void SaveGridStream(const QString& section, const QString& name, const QByteArray& data, int VersionMinima);
  // False (data empty) when the stored version is below VersionMinima, nothing is stored, or a
  // chunk is not valid hexadecimal.
  bool LoadGridStream(const QString& section, const QString& name, int VersionMinima, QByteArray& data);

  // The serialised columns of a grid: for each column in order its field, title, width,
  // visibility, alignment and title colour.
  static QByteArray SaveColumns(const QTableView* grid);
  // Replaces the grid's columns with those of the stream; false (grid untouched) when it is
  // not one.
  static bool LoadColumns(QTableView* grid, const QByteArray& data);

  static constexpr int kChunkSize = 500;

 private:
  std::unique_ptr<TklIniFile> ini_;
  bool connected_ = false;
  QString section_, grid_;
};
