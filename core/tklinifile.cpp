/*
 * Implements TklIniFile by reading the whole file into a list of lines and finding sections and
 * keys with small line parsers. Each write edits that list and saves every line back. Load keeps
 * the last list together with the file's modification time and size, so repeated reads skip the
 * disk until the file changes. Save invalidates that copy, so the next Load reads what was
 * written. Readers look only in the first section with a matching name, while EraseSection removes
 * all of them.
 */
#include "core/tklinifile.h"

#include <QFile>
#include <QFileInfo>
#include <QDateTime>

#include <algorithm>
#include <climits>

#include "core/db/cp1252.h"
#include "core/filehelpers.h"

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "[Name]" -> Name.
bool IsSection(const QString& line, QString* name = nullptr) {
  const QString t = line.trimmed();
  if (!t.startsWith(u'[')) return false;
  if (name) {
    // A header without "]" still counts, and its name is the rest of the line.
    const qsizetype end = t.indexOf(u']');
    *name = t.mid(1, end < 0 ? -1 : end - 1).trimmed();
  }
  return true;
}

// "key=value" outside comments; the value loses its blanks and one pair of enclosing quotes.
bool IsKey(const QString& line, QString* key, QString* value = nullptr) {
  const QString t = line.trimmed();
  // The key ends at the first "=", so a value may itself contain "=". A ";" line is skipped even
  // when it has one. For example, `a = "x y"` gives key a and value x y.
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0 || t.startsWith(u';') || t.startsWith(u'[')) return false;
  *key = line.left(eq).trimmed();
  if (value) {
    QString v = line.mid(eq + 1).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    *value = v;
  }
  return true;
}

struct Range {
  qsizetype header = -1, end = -1;  // header line, first line after the section
};

Range FindSection(const QStringList& lines, const QString& section, qsizetype from = 0) {
  Range r;
  QString name;
  for (qsizetype i = from; i < lines.size(); ++i) {
    if (!IsSection(lines[i], &name)) continue;
    // A section runs up to the next header of any name, or to the end of the file.
    if (r.header >= 0) return {r.header, i};
    if (SameName(name, section)) r.header = i;
  }
  if (r.header >= 0) r.end = lines.size();
  return r;
}

qsizetype FindKey(const QStringList& lines, const Range& r, const QString& ident) {
  QString key;
  for (qsizetype i = r.header + 1; i < r.end; ++i)
    if (IsKey(lines[i], &key) && SameName(key, ident)) return i;
  return -1;
}

// Decimal, or hexadecimal after "$" or "0x", with an optional sign; ok is false for anything else.
int ParseInt(const QString& text, bool* ok) {
  QString s = text.trimmed();
  const bool neg = s.startsWith(u'-');
  if (neg || s.startsWith(u'+')) s.remove(0, 1);
  int base = 10;
  if (s.startsWith(u'$')) {
    s.remove(0, 1);
    base = 16;
  } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s.remove(0, 2);
    base = 16;
  }
  // Checking every character first rejects blanks, "0x" alone and a second sign. "$FF" gives 255,
  // "-0x10" gives -16, and "1.5" fails, so the caller's default is used.
  const auto digit = [base](QChar c) { return QStringView(u"0123456789abcdefABCDEF").left(base == 10 ? 10 : 22).contains(c); };
  *ok = !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), digit);
  // toLongLong also clears ok when the digits overflow 64 bits; the check on the next line then
  // limits the value to int.
  const qlonglong v = *ok ? s.toLongLong(ok, base) * (neg ? -1 : 1) : 0;
  *ok = *ok && v >= INT_MIN && v <= INT_MAX;
  return int(v);
}

}  // namespace

QStringList TklIniFile::Load(bool* readable) const {
  if (readable) *readable = true;
  // Read again only when the file changed since the last read or write of this object.
  const QFileInfo fi(FFileName);
  const QDateTime stamp = fi.exists() ? fi.lastModified() : QDateTime();
  // The cached copy is reused only when both the time stamp and the size match the last read.
  if (cacheValid_ && stamp == cacheStamp_ && fi.size() == cacheSize_) return cache_;
  cacheValid_ = false;
  const QDateTime readAt = QDateTime::currentDateTimeUtc();
  QFile f(FFileName);
  if (!f.open(QIODevice::ReadOnly)) {
    // A missing file counts as readable, so writers go on to create it. An existing file that will
    // not open blocks writes.
    if (readable) *readable = !fi.exists();
    return {};
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (readable) *readable = false;
    return {};
  }
  QString text = db::FromCp1252(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  // A final line end would otherwise leave an empty last line, and empty text would still split
  // into one empty line.
  if (text.endsWith(u'\n')) lines.removeLast();
  if (text.isEmpty()) lines.clear();
  cache_ = lines;
  cacheStamp_ = stamp;
  cacheSize_ = fi.size();
  // Writes within one tick of the time stamp leave it as it was: a file changed shortly before
  // this read is read again next time.
  cacheValid_ = stamp.isValid() && stamp.msecsTo(readAt) > 2000;
  return lines;
}

bool TklIniFile::Save(const QStringList& lines) const {
  QByteArray data;
  // Every line, the last one included, gets CRLF. Load drops the resulting empty last line, so a
  // read and write keep the line count.
  for (const QString& line : lines) data += db::ToCp1252(line) + "\r\n";
  cacheValid_ = false;
  return WriteWholeFile(FFileName, data);
}

QString TklIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
  const QStringList lines = Load();
  const Range r = FindSection(lines, section);
  const qsizetype i = r.header < 0 ? -1 : FindKey(lines, r, ident);
  QString key, value;
  return i >= 0 && IsKey(lines[i], &key, &value) ? value : def;
}

int TklIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
  bool ok = false;
  const int v = ParseInt(ReadString(section, ident), &ok);
  return ok ? v : def;
}

bool TklIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool TklIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  bool readable = false;
  QStringList lines = Load(&readable);
  // Refusing here keeps a file that could not be read from being replaced by an empty one.
  if (!readable) return false;
  const Range r = FindSection(lines, section);
  if (r.header < 0) {
    // A blank line separates the new section from content before it.
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
    lines << u'[' + section + u']' << ident + u'=' + value;
    return Save(lines);
  }
  if (const qsizetype i = FindKey(lines, r, ident); i >= 0) {
    // The key's spelling and spacing before "=" are kept and everything after it is replaced:
    // "Puerto = 25" written with 587 becomes "Puerto =587".
    lines[i] = lines[i].left(lines[i].indexOf(u'=') + 1) + value;
    return Save(lines);
  }
  // After the section's last line of content, before the blanks and comments that lead to the next one.
  qsizetype at = r.header + 1;
  for (qsizetype i = r.header + 1; i < r.end; ++i) {
    const QString t = lines[i].trimmed();
    if (!t.isEmpty() && !t.startsWith(u';')) at = i + 1;
  }
  lines.insert(at, ident + u'=' + value);
  return Save(lines);
}

bool TklIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  return WriteString(section, ident, QString::number(value));
}

bool TklIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TklIniFile::SectionExists(const QString& section) const { return !ReadSection(section).isEmpty(); }

bool TklIniFile::ValueExists(const QString& section, const QString& ident) const {
  return ReadSection(section).contains(ident, Qt::CaseInsensitive);
}

QStringList TklIniFile::ReadSection(const QString& section) const {
  const QStringList lines = Load();
  const Range r = FindSection(lines, section);
  QStringList keys;
  QString key;
  for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i)
    if (IsKey(lines[i], &key)) keys.append(key);
  return keys;
}

QStringList TklIniFile::ReadSections() const {
  QStringList names;
  QString name;
  for (const QString& line : Load())
    if (IsSection(line, &name) && !names.contains(name, Qt::CaseInsensitive)) names.append(name);
  return names;
}

QStringList TklIniFile::ReadSectionValues(const QString& section) const {
  QStringList values;
  // With duplicate keys, ReadString finds the first one each time, so "a=1" and "a=2" come back as
  // two copies of "a=1".
  for (const QString& key : ReadSection(section)) values.append(key + u'=' + ReadString(section, key));
  return values;
}

bool TklIniFile::EraseSection(const QString& section) {
  bool readable = false;
  QStringList lines = Load(&readable);
  if (!readable) return false;
  bool changed = false;
  // After a removal, r.header points at the line that followed the removed block, so the next
  // search starts there. Each pass shrinks the list, so the loop ends. When nothing is found,
  // nothing is written and the result is true.
  for (Range r = FindSection(lines, section); r.header >= 0; r = FindSection(lines, section, r.header)) {
    lines.remove(r.header, r.end - r.header);
    changed = true;
  }
  return !changed || Save(lines);
}

bool TklIniFile::DeleteKey(const QString& section, const QString& ident) {
  bool readable = false;
  QStringList lines = Load(&readable);
  if (!readable) return false;
  const Range r = FindSection(lines, section);
  const qsizetype i = r.header < 0 ? -1 : FindKey(lines, r, ident);
  // A missing key counts as done without a write. Only the first matching key is removed.
  if (i < 0) return true;
  lines.removeAt(i);
  return Save(lines);
}
