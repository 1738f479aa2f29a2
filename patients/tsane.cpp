/*
 * Wraps the SANE library for the rest of the program: a one-time initialisation per process,
 * guarded by a mutex, then device listing, reading and writing options by name, and page
 * acquisition. ReadPage pulls up to three frames through ReadFrame, which calls sane_start, then
 * sane_get_parameters, then sane_read in 64 KiB chunks until EOF. It then ends the scan with
 * sane_cancel and passes the frames to SaneFramesToImage, which builds a grayscale or RGB QImage.
 * The open handle sits in handle_ as an opaque pointer, and H converts it back. cancelled_ is an
 * atomic flag that Cancel may set from another thread; ReadFrame checks it after sane_start and
 * after each sane_read.
 */
#include "patients/tsane.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <pthread.h>

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Serialises SaneInit so that two threads never run sane_init at once. initialised is set only
// after a success, so a failed attempt is tried again on the next call.
std::mutex initMutex;
bool initialised = false;

// handle_ is declared void* in a header that does not include sane.h; this turns it back into
// SANE's handle type.
SANE_Handle H(void* h) { return static_cast<SANE_Handle>(h); }

// A sample of a line scaled to 0..255; at depth 1 a set bit gives 255.
int Sample(const uchar* line, int i, int depth) {
  // i counts samples within the line, not bytes. At depth 1, sample 10 lives in byte 1 at bit
  // 7-2=5, so bits are taken most significant first. At depth 16 only the high byte is kept:
  // 0xABCD becomes 0xAB, which is 171. Other depths give 0, but SaneFramesToImage rejects those
  // depths before it ever calls here.
  switch (depth) {
    case 1: return (line[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
    case 8: return line[i];
    case 16: return qFromUnaligned<quint16>(line + 2 * i) >> 8;  // SANE sends the machine's byte order
    default: return 0;
  }
}

// glibc loads its unwinder the first time a thread exits or is cancelled, holding the loader's
// lock. SANE's backends stop their reader threads with asynchronous cancellation: a reader
// cancelled while it loads the unwinder dies with the lock taken, and every later dlopen, dlclose
// or the program's exit hangs. One thread ended here first loads the unwinder safely.
void LoadUnwinder() {
  // The thread ends at once through pthread_exit, which is what makes glibc load the unwinder.
  // Joining waits until that has happened, before sane_init starts any backend. If pthread_create
  // fails, nothing is done and initialisation goes on.
  pthread_t t;
  if (pthread_create(&t, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) == 0)
    pthread_join(t, nullptr);
}

}  // namespace

QString TSaneDeviceInfo::Caption() const { return (vendor + QLatin1Char(' ') + model).trimmed(); }

// Any status not listed, whatever its value, falls through to the generic text with the number
// appended.
QString SaneStatusText(int status) {
  switch (status) {
    case SANE_STATUS_GOOD: return QStringLiteral("Operación correcta.");
    case SANE_STATUS_UNSUPPORTED: return QStringLiteral("El escáner no admite esta operación.");
    case SANE_STATUS_CANCELLED: return QStringLiteral("Escaneo cancelado.");
    case SANE_STATUS_DEVICE_BUSY: return QStringLiteral("El escáner está ocupado.");
    case SANE_STATUS_INVAL: return QStringLiteral("Valor no válido para el escáner.");
    case SANE_STATUS_EOF: return QStringLiteral("No hay más datos del escáner.");
    case SANE_STATUS_JAMMED: return QStringLiteral("El papel se ha atascado en el alimentador.");
    case SANE_STATUS_NO_DOCS: return QStringLiteral("No hay documentos en el alimentador.");
    case SANE_STATUS_COVER_OPEN: return QStringLiteral("La tapa del escáner está abierta.");
    case SANE_STATUS_IO_ERROR: return QStringLiteral("Error de comunicación con el escáner.");
    case SANE_STATUS_NO_MEM: return QStringLiteral("No hay memoria suficiente para escanear.");
    case SANE_STATUS_ACCESS_DENIED: return QStringLiteral("No tiene permiso para usar el escáner.");
    default: return QStringLiteral("Error desconocido del escáner (%1).").arg(status);
  }
}

// Runs its body at most once per process, under initMutex. The version out-value is ignored, and
// the null second argument gives SANE no authorisation callback. sane_exit is registered with
// atexit only after a success, and initialised stops later calls, so it is registered at most
// once.
bool SaneInit(QString* error) {
  std::lock_guard lock(initMutex);
  if (initialised) return true;
  LoadUnwinder();
  SANE_Int version = 0;
  const SANE_Status st = sane_init(&version, nullptr);
  if (st != SANE_STATUS_GOOD) {
    if (error) *error = SaneStatusText(st);
    return false;
  }
  initialised = true;
  std::atexit([] { sane_exit(); });
  return true;
}

bool SaneDevices(std::vector<TSaneDeviceInfo>* devices, QString* error) {
  // The output is cleared first, so it is empty whenever the call fails.
  devices->clear();
  const SANE_Device** list = nullptr;
  // SANE_FALSE for local_only asks for network scanners as well as local ones. The returned list
  // is null-terminated and belongs to SANE, so each string is copied into a QString straight away.
  const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
  if (st != SANE_STATUS_GOOD) {
    if (error) *error = SaneStatusText(st);
    return false;
  }
  for (; list && *list; ++list)
    devices->push_back({QString::fromUtf8((*list)->name), QString::fromUtf8((*list)->vendor),
                        QString::fromUtf8((*list)->model)});
  return true;
}

QImage SaneFramesToImage(const std::vector<TSaneFrame>& frames) {
  using F = TSaneFrame::Format;
  if (frames.empty()) return {};
  const TSaneFrame& f0 = frames.front();
  const int width = f0.pixelsPerLine;
  if (width <= 0 || f0.bytesPerLine <= 0) return {};
  for (const TSaneFrame& f : frames)
    if (f.depth != f0.depth || f.pixelsPerLine != width || f.bytesPerLine != f0.bytesPerLine) return {};
  if (f0.depth != 1 && f0.depth != 8 && f0.depth != 16) return {};
  const int bpl = f0.bytesPerLine;
  const int depth = f0.depth;
  const int muestras = frames.size() == 1 && f0.format == F::Rgb ? 3 : 1;
  // The samples of one line must fit in bytesPerLine. For example, width 100, RGB, depth 16 needs
  // 100*3*16 = 4800 bits, which is 600 bytes, so bpl must be at least 600. qint64 keeps the
  // product from overflowing.
  if (qint64(width) * muestras * depth > qint64(bpl) * 8) return {};
  int lines = INT_MAX;
  // lines is the smallest number of whole lines any frame holds, and a partial last line is
  // dropped. For example, 1000 bytes at bpl 300 give 3 lines.
  for (const TSaneFrame& f : frames) lines = std::min<qsizetype>(lines, f.data.size() / bpl);
  if (lines <= 0) return {};

  if (frames.size() == 1 && f0.format == F::Gray) {
    QImage img(width, lines, QImage::Format_Grayscale8);
    for (int y = 0; y < lines; ++y) {
      const auto* src = reinterpret_cast<const uchar*>(f0.data.constData()) + qsizetype(y) * bpl;
      uchar* dst = img.scanLine(y);
      for (int x = 0; x < width; ++x) {
        const int v = Sample(src, x, depth);
        dst[x] = uchar(depth == 1 ? 255 - v : v);  // line art: a set bit is black
      }
    }
    return img;
  }

  // Where red, green and blue come from: (frame, sample offset, samples per pixel).
  struct Channel {
    const TSaneFrame* frame = nullptr;
    int offset = 0, step = 1;
  } ch[3];
  // A single RGB frame interleaves its channels: channel c of pixel x is sample 3x+c. Three frames
  // each give one channel at step 1. A Gray or Rgb frame among three, a repeated colour, or any
  // other frame count, such as two frames or one Red frame, gives a null image.
  if (frames.size() == 1 && f0.format == F::Rgb) {
    for (int c = 0; c < 3; ++c) ch[c] = {&f0, c, 3};
  } else if (frames.size() == 3) {
    for (const TSaneFrame& f : frames) {
      const int c = f.format == F::Red ? 0 : f.format == F::Green ? 1 : f.format == F::Blue ? 2 : -1;
      if (c < 0 || ch[c].frame) return {};
      ch[c] = {&f, 0, 1};
    }
  } else {
    return {};
  }
  // Bytes are written red, green, blue for each pixel, which is the layout of Format_RGB888.
  QImage img(width, lines, QImage::Format_RGB888);
  for (int y = 0; y < lines; ++y) {
    uchar* dst = img.scanLine(y);
    for (int c = 0; c < 3; ++c) {
      const auto* src = reinterpret_cast<const uchar*>(ch[c].frame->data.constData()) + qsizetype(y) * bpl;
      // Each row of every frame starts at y*bpl, since all frames share bpl. Example: a single RGB
      // frame at depth 8, pixel 2, green (c=1) reads sample 2*3+1=7, which is byte 7 of the line.
      for (int x = 0; x < width; ++x) dst[3 * x + c] = uchar(Sample(src, x * ch[c].step + ch[c].offset, depth));
    }
  }
  return img;
}

TSaneDevice::~TSaneDevice() { Close(); }

// Any previous handle is closed first, so the object never holds two. cancelled_ is reset so that
// a Cancel made before this Open does not abort the new device's first scan. On failure handle_
// stays null.
bool TSaneDevice::Open(const QString& name, QString* error) {
  Close();
  SANE_Handle h = nullptr;
  const SANE_Status st = sane_open(name.toUtf8().constData(), &h);
  if (st != SANE_STATUS_GOOD) {
    if (error) *error = QStringLiteral("No se ha podido abrir el escáner: ") + SaneStatusText(st);
    return false;
  }
  handle_ = h;
  cancelled_ = false;
  return true;
}

void TSaneDevice::Close() {
  if (!handle_) return;
  sane_close(H(handle_));
  handle_ = nullptr;
}

// Option 0 holds SANE's option count, so names are searched from 1 until the descriptor comes back
// null. Returns -1 when the device is not open or the name is absent.
int TSaneDevice::IndexOf(const QString& name) const {
  if (!handle_) return -1;
  const QByteArray n = name.toUtf8();
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(H(handle_), i);
    if (!d) return -1;
    if (d->name && n == d->name) return i;
  }
}

std::vector<TSaneOption> TSaneDevice::Options(const QStringList& names) const {
  std::vector<TSaneOption> out;
  if (!handle_) return out;
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(H(handle_), i);
    if (!d) break;
    // Options without a name or not active are left out, whatever the filter says.
    if (!d->name || !SANE_OPTION_IS_ACTIVE(d->cap)) continue;
    if (!names.isEmpty() && !names.contains(QString::fromUtf8(d->name))) continue;
    TSaneOption o;
    o.index = i;
    o.name = QString::fromUtf8(d->name);
    o.title = QString::fromUtf8(d->title ? d->title : d->name);
    o.settable = SANE_OPTION_IS_SETTABLE(d->cap);
    switch (d->type) {
      case SANE_TYPE_BOOL: o.type = TSaneOption::Type::Bool; break;
      case SANE_TYPE_INT: o.type = TSaneOption::Type::Int; break;
      case SANE_TYPE_FIXED: o.type = TSaneOption::Type::Fixed; break;
      case SANE_TYPE_STRING: o.type = TSaneOption::Type::String; break;
      default: continue;  // buttons and groups
    }
    // Only single values: vectors (gamma tables and the like) have no place in the dialog.
    if (d->type != SANE_TYPE_STRING && d->size != SANE_Int(sizeof(SANE_Word))) continue;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    auto num = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    switch (d->unit) {
      case SANE_UNIT_PIXEL: o.unit = QStringLiteral("px"); break;
      case SANE_UNIT_BIT: o.unit = QStringLiteral("bit"); break;
      case SANE_UNIT_MM: o.unit = QStringLiteral("mm"); break;
      case SANE_UNIT_DPI: o.unit = QStringLiteral("ppp"); break;
      case SANE_UNIT_PERCENT: o.unit = QStringLiteral("%"); break;
      case SANE_UNIT_MICROSECOND: o.unit = QStringLiteral("µs"); break;
      default: break;
    }
    // For a range, num turns fixed-point bounds into doubles; a quant of 0 means SANE imposes no
    // step.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
      o.constraint = TSaneOption::Constraint::Range;
      o.min = num(d->constraint.range->min);
      o.max = num(d->constraint.range->max);
      o.quant = num(d->constraint.range->quant);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
      o.constraint = TSaneOption::Constraint::WordList;
      // word_list[0] holds the count, and the values follow at indexes 1 to count.
      for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k) o.words << num(d->constraint.word_list[k]);
    } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
      o.constraint = TSaneOption::Constraint::StringList;
      for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) o.strings << QString::fromUtf8(*s);
    }
    // The zero-filled buffer is one byte longer than the option, so a string that fills its whole
    // size still ends in NUL. It is at least one word long, so the memcpy of a word never reads
    // past it.
    QByteArray buf(std::max<int>(d->size, sizeof(SANE_Word)) + 1, '\0');
    // When the read fails, value stays an invalid QVariant, but the option is still returned.
    if (sane_control_option(H(handle_), i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD) {
      SANE_Word w;
      std::memcpy(&w, buf.constData(), sizeof w);
      if (o.type == TSaneOption::Type::String) o.value = QString::fromUtf8(buf.constData());
      else if (o.type == TSaneOption::Type::Bool) o.value = w != SANE_FALSE;
      else if (fixed) o.value = SANE_UNFIX(w);
      else o.value = int(w);
    }
    out.push_back(std::move(o));
  }
  return out;
}

bool TSaneDevice::SetOption(const QString& name, const QVariant& value, QString* error) {
  const int i = IndexOf(name);
  // IndexOf gives -1 when the device is closed, so a closed device is reported as lacking the
  // option.
  const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(H(handle_), i) : nullptr;
  if (!d) {
    if (error) *error = QStringLiteral("El escáner no tiene la opción \"%1\".").arg(name);
    return false;
  }
  QByteArray buf(std::max<int>(d->size, sizeof(SANE_Word)) + 1, '\0');
  SANE_Word w = 0;
  switch (d->type) {
    case SANE_TYPE_BOOL: w = value.toBool() ? SANE_TRUE : SANE_FALSE; break;
    // Numbers are rounded to the nearest whole value, so 299.6 becomes 300. SANE_FIX turns the
    // double into SANE's fixed-point word.
    case SANE_TYPE_INT: w = SANE_Word(std::lround(value.toDouble())); break;
    case SANE_TYPE_FIXED: w = SANE_FIX(value.toDouble()); break;
    case SANE_TYPE_STRING: {
      const QByteArray s = value.toString().toUtf8();
      // Text longer than the buffer is cut short, and the trailing zero bytes terminate it.
      std::memcpy(buf.data(), s.constData(), std::min<qsizetype>(s.size(), buf.size() - 1));
      break;
    }
    default:
      if (error) *error = SaneStatusText(SANE_STATUS_INVAL);
      return false;
  }
  if (d->type != SANE_TYPE_STRING) std::memcpy(buf.data(), &w, sizeof w);
  // The last argument is null, so SANE's info flags, such as whether other options changed, are
  // not read here.
  const SANE_Status st = sane_control_option(H(handle_), i, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
  if (st != SANE_STATUS_GOOD) {
    if (error) *error = QStringLiteral("No se ha podido cambiar \"%1\" del escáner: %2").arg(name, SaneStatusText(st));
    return false;
  }
  return true;
}

bool TSaneDevice::SetResolution(int dpi, QString* error) {
  // Each settable option among the three resolution names gets the same value. A device with none
  // of them returns true without setting anything.
  for (const TSaneOption& o : Options({QStringLiteral(SANE_NAME_SCAN_RESOLUTION), QStringLiteral(SANE_NAME_SCAN_X_RESOLUTION),
                                       QStringLiteral(SANE_NAME_SCAN_Y_RESOLUTION)})) {
    if (!o.settable) continue;
    double v = dpi;
    // The nearest value the scanner offers.
    if (o.constraint == TSaneOption::Constraint::WordList && !o.words.isEmpty()) {
      // The nearest listed value wins, and on a tie the earlier one, because min_element keeps the
      // first minimum. Example: values 75, 150, 300, 600 and dpi 200 give distances 125, 50, 100,
      // 400, so 150 is chosen.
      v = *std::min_element(o.words.begin(), o.words.end(),
                            [dpi](double a, double b) { return std::abs(a - dpi) < std::abs(b - dpi); });
    } else if (o.constraint == TSaneOption::Constraint::Range) {
      // A range only clamps and ignores quant: asking for 1200 with a maximum of 600 sets 600.
      v = std::clamp(v, o.min, o.max);
    }
    // Stops at the first failure; options already set keep their new value.
    if (!SetOption(o.name, v, error)) return false;
  }
  return true;
}

bool TSaneDevice::ReadFrame(TSaneFrame* frame, bool* last, QString* error) {
  SANE_Status st = sane_start(H(handle_));
  // A Cancel that lands before or during sane_start still aborts this frame.
  if (st == SANE_STATUS_GOOD && cancelled_) st = SANE_STATUS_CANCELLED;
  SANE_Parameters p{};
  if (st == SANE_STATUS_GOOD) st = sane_get_parameters(H(handle_), &p);
  if (st != SANE_STATUS_GOOD) {
    if (error) *error = SaneStatusText(st);
    return false;
  }
  switch (p.format) {
    case SANE_FRAME_GRAY: frame->format = TSaneFrame::Format::Gray; break;
    case SANE_FRAME_RGB: frame->format = TSaneFrame::Format::Rgb; break;
    case SANE_FRAME_RED: frame->format = TSaneFrame::Format::Red; break;
    case SANE_FRAME_GREEN: frame->format = TSaneFrame::Format::Green; break;
    case SANE_FRAME_BLUE: frame->format = TSaneFrame::Format::Blue; break;
    default:
      if (error) *error = QStringLiteral("El escáner envía la imagen en un formato no admitido.");
      return false;
  }
  frame->depth = p.depth;
  frame->pixelsPerLine = p.pixels_per_line;
  frame->bytesPerLine = p.bytes_per_line;
  frame->data.clear();
  // lines is negative when the backend does not know the height beforehand; then nothing is
  // reserved and data simply grows.
  if (p.lines > 0) frame->data.reserve(qsizetype(p.lines) * p.bytes_per_line);
  *last = p.last_frame;
  SANE_Byte buf[65536];
  for (;;) {
    SANE_Int len = 0;
    st = sane_read(H(handle_), buf, sizeof buf, &len);
    // The flag turns even a good read into a cancellation, so the scan stops at the next chunk
    // after Cancel.
    if (st == SANE_STATUS_GOOD && cancelled_) st = SANE_STATUS_CANCELLED;
    if (st == SANE_STATUS_EOF) return true;
    if (st != SANE_STATUS_GOOD) {
      if (error) *error = SaneStatusText(st);
      return false;
    }
    frame->data.append(reinterpret_cast<const char*>(buf), len);
  }
}

bool TSaneDevice::ReadPage(QImage* image, QString* error) {
  *image = QImage();
  if (!handle_) {
    if (error) *error = SaneStatusText(SANE_STATUS_INVAL);
    return false;
  }
  std::vector<TSaneFrame> frames;
  bool last = false;
  bool ok = true;
  // At most three frames are read, even if the backend never marks one as the last.
  while (ok && !last && frames.size() < 3) {
    frames.emplace_back();
    ok = ReadFrame(&frames.back(), &last, error);
  }
  sane_cancel(H(handle_));  // ends the scan, also after a good one
  // The flag is cleared after the scan has ended, so a cancel of this page does not abort the next
  // one.
  cancelled_ = false;
  if (!ok) return false;
  *image = SaneFramesToImage(frames);
  if (image->isNull()) {
    if (error) *error = QStringLiteral("El escáner envía la imagen en un formato no admitido.");
    return false;
  }
  return true;
}

// The flag is set before sane_cancel, so ReadFrame reports a cancellation even if the backend's
// current read still succeeds. On a closed device only the flag is set, and Open clears it.
void TSaneDevice::Cancel() {
  cancelled_ = true;
  if (handle_) sane_cancel(H(handle_));
}
