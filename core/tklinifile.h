#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// Ini file with the Windows private-profile rules: case-insensitive names, trimmed values,
// ';' comments, Windows-1252 text with CRLF line ends. Every call reads the file, and every
// write goes to disk at once, keeping the other lines, comments and order as they were.
class TklIniFile {
 public:
  explicit TklIniFile(const QString& fileName) : FFileName(fileName) {}
  const QString& FileName() const { return FFileName; }

  QString ReadString(const QString& section, const QString& ident, const QString& def = {}) const;
  int ReadInteger(const QString& section, const QString& ident, int def) const;
  bool ReadBool(const QString& section, const QString& ident, bool def) const;

  // False when the file cannot be written, or is there but cannot be read (it is then left alone).
  bool WriteString(const QString& section, const QString& ident, const QString& value);
  bool WriteInteger(const QString& section, const QString& ident, int value);
  bool WriteBool(const QString& section, const QString& ident, bool value);

  bool SectionExists(const QString& section) const;  // a section with at least one key
  bool ValueExists(const QString& section, const QString& ident) const;
  QStringList ReadSection(const QString& section) const;        // key names
  QStringList ReadSections() const;
  QStringList ReadSectionValues(const QString& section) const;  // "key=value"
  bool EraseSection(const QString& section);
  bool DeleteKey(const QString& section, const QString& ident);
  // The file's lines as they stand (Windows-1252 read, line ends removed); none when it cannot be read.
  QStringList Lines() const { return Load(); }

 private:
  // *readable is false when the file is there but cannot be read.
  QStringList Load(bool* readable = nullptr) const;
  bool Save(const QStringList& lines) const;

  QString FFileName;
  mutable QStringList cache_;
  mutable QDateTime cacheStamp_;
  mutable qint64 cacheSize_ = -1;
  mutable bool cacheValid_ = false;
};
