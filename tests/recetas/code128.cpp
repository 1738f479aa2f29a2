/*
 * Turns a PDF page back into the texts of its Code 128 barcodes. Code128EnPdf renders the page
 * with pdftoppm and cuts pixel rows across each box into alternating dark and light run lengths.
 * DecodeCode128 splits those runs into 6-run symbols up to a 7-run stop, and Simbolo matches each
 * one against kPatrones. The decoder then checks the start value and the checksum before mapping
 * values to characters in sets A, B and C. A failure at any stage gives an empty string rather
 * than an error.
 */
#include "code128.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Widths of the 107 symbols in modules: bar, space, bar, space, bar, space (stop: and a last bar).
const char* const kPatrones[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Scales the n runs starting at from so they sum to modulos modules, then rounds each one. For
// example, a 3 px run in a 33 px symbol of 11 modules gives 3*11/33 = 1. A width outside 1..4, or
// a pattern missing from the table, returns -1; otherwise it returns the table index.
int Simbolo(const std::vector<double>& runs, size_t from, int n, int modulos) {
  double total = 0;
  for (int i = 0; i < n; ++i) total += runs[from + size_t(i)];
  QString p;
  for (int i = 0; i < n; ++i) {
    const int m = int(std::lround(runs[from + size_t(i)] * modulos / total));
    if (m < 1 || m > 4) return -1;
    p += QChar('0' + m);
  }
  for (int v = 0; v < 107; ++v)
    if (p == QLatin1String(kPatrones[v])) return v;
  return -1;
}

}  // namespace

QString DecodeCode128(const std::vector<double>& runs) {
  std::vector<int> valores;
  size_t i = 0;
  for (;;) {
    // The stop is tried first, as 7 runs over 13 modules; any runs after it are ignored.
    if (runs.size() >= i + 7 && Simbolo(runs, i, 7, 13) == 106) break;
    if (runs.size() < i + 6) return {};
    const int v = Simbolo(runs, i, 6, 11);
    // A 106 read from only 6 runs is refused like an unknown symbol, so the stop is accepted only
    // in its 7-run form above.
    if (v < 0 || v == 106) return {};
    valores.push_back(v);
    i += 6;
  }
  // At least a start value and a checksum are needed. The first value must be 103, 104 or 105,
  // which picks set A, B or C below.
  if (valores.size() < 2 || valores[0] < 103) return {};
  long suma = valores[0];
  // The start counts once and each data value is weighted by its position. For example, with {104,
  // 33, 52, 35}: 104 + 33 + 2*52 = 241, and 241 % 103 = 35 matches the last value, so the row is
  // accepted.
  for (size_t k = 1; k + 1 < valores.size(); ++k) suma += long(k) * valores[k];
  if (suma % 103 != valores.back()) return {};
  QString texto;
  char juego = "ABC"[valores[0] - 103];
  for (size_t k = 1; k + 1 < valores.size(); ++k) {
    const int v = valores[k];
    // In set C each value below 100 is two digits, so 5 prints as "05". 100 switches to B and 101
    // to A; anything else rejects the row.
    if (juego == 'C') {
      if (v < 100)
        texto += QString::number(v).rightJustified(2, '0');
      else if (v == 100)
        juego = 'B';
      else if (v == 101)
        juego = 'A';
      else
        return {};
    } else {
      // In A and B, values below 96 are characters. B adds 32, so 33 gives 'A'. A adds 32 below 64
      // and subtracts 64 from 64 upward. 100 is accepted only in A and 101 only in B; 96–98, 102
      // and the rest reject the row.
      if (v < 96)
        texto += QChar(juego == 'B' || v < 64 ? v + 32 : v - 64);
      else if (v == 99)
        juego = 'C';
      else if (v == 100 && juego == 'A')
        juego = 'B';
      else if (v == 101 && juego == 'B')
        juego = 'A';
      else
        return {};
    }
  }
  return texto;
}

QStringList Code128EnPdf(const QString& pdf, int page, const QList<QRectF>& cajasMm) {
  QStringList out;
  QTemporaryDir dir;
  const int dpi = 300;
  QProcess p;
  // -singlefile makes pdftoppm write dir/p.png with no page suffix, which is the path read below.
  p.start("pdftoppm", {"-r", QString::number(dpi), "-gray", "-png", "-f", QString::number(page), "-l",
                       QString::number(page), "-singlefile", pdf, dir.filePath("p")});
  // If the tool is missing or fails, no PNG appears, img is null, and every box gets an empty
  // string.
  p.waitForFinished(60000);
  const QImage img = QImage(dir.filePath("p.png")).convertToFormat(QImage::Format_Grayscale8);
  // Pixels per millimetre: 300 / 25.4 ≈ 11.81, so a box 78.052 mm wide spans about 922 px.
  const double px = dpi / 25.4;
  for (const QRectF& c : cajasMm) {
    QString hallado;
    // Tries rows from 10% of the box height downward in 10% steps and stops at the first that
    // decodes, so one unreadable row does not lose the code.
    for (double f = 0.1; f < 0.9 && hallado.isEmpty() && !img.isNull(); f += 0.1) {
      const int y = int((c.top() + c.height() * f) * px);
      // The x range is clamped to the image, and a row outside the image is skipped.
      const int x0 = std::max(0, int(c.left() * px)), x1 = std::min(img.width() - 1, int(c.right() * px));
      if (y < 0 || y >= img.height()) continue;
      const uchar* row = img.constScanLine(y);
      std::vector<double> runs;
      bool negro = false;
      for (int x = x0; x <= x1; ++x) {
        const bool n = row[x] < 128;
        // Light pixels before the first bar are dropped, so runs always begin with a bar as
        // DecodeCode128 expects.
        if (runs.empty()) {
          if (n) {
            runs.push_back(1);
            negro = true;
          }
          continue;
        }
        if (n == negro) {
          runs.back() += 1;
        } else {
          runs.push_back(1);
          negro = n;
        }
      }
      if (!runs.empty() && !negro) runs.pop_back();  // the quiet zone after the stop bar
      hallado = DecodeCode128(runs);
    }
    out << hallado;
  }
  return out;
}
