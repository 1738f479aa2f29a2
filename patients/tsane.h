#pragma once
// Scanners through SANE: the library is initialised once per process; a TSaneDevice is one open
// scanner. Every failure comes back as a Spanish text.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <vector>

struct TSaneDeviceInfo {
  QString name;    // what sane_open takes ("test:0")
  QString vendor;
  QString model;
  QString Caption() const;  // vendor + " " + model, as the scanner list shows it
};

// Initialises SANE when it is not yet (again after a failed try); false with the reason.
bool SaneInit(QString* error);
// The scanners SANE finds (SaneInit first).
bool SaneDevices(std::vector<TSaneDeviceInfo>* devices, QString* error);
// A SANE status code as a text for the user.
QString SaneStatusText(int status);

// One option of a device, as the options dialog needs it.
struct TSaneOption {
  enum class Type { Bool, Int, Fixed, String };
  enum class Constraint { None, Range, WordList, StringList };
  int index = 0;
  QString name, title;
  Type type = Type::Int;
  Constraint constraint = Constraint::None;
  QString unit;  // "dpi", "mm", ... or empty
  double min = 0, max = 0, quant = 0;
  QList<double> words;
  QStringList strings;
  QVariant value;  // bool, int, double or QString
  bool settable = false;
};

// One page as SANE hands it over: the picture format and its raw lines.
struct TSaneFrame {
  enum class Format { Gray, Rgb, Red, Green, Blue };
  Format format = Format::Gray;
  int depth = 8;
  int pixelsPerLine = 0;
  int bytesPerLine = 0;
  QByteArray data;
};
// The picture of one frame, or of three single-colour frames (red, green, blue in any order);
// lines beyond the data are dropped. Null when the format or depth is not understood.
QImage SaneFramesToImage(const std::vector<TSaneFrame>& frames);

class TSaneDevice {
 public:
  TSaneDevice() = default;
  ~TSaneDevice();
  TSaneDevice(const TSaneDevice&) = delete;
  TSaneDevice& operator=(const TSaneDevice&) = delete;

  bool Open(const QString& name, QString* error);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The active options among `names` (all active ones when empty), in the device's order.
  std::vector<TSaneOption> Options(const QStringList& names = {}) const;
  // Sets an option by name (bool, int, double or text); false with the reason.
  bool SetOption(const QString& name, const QVariant& value, QString* error);
  // Resolution in dots per inch, for X and Y alike.
  bool SetResolution(int dpi, QString* error);

  // Acquires one page; blocks until it is read, so it runs off the window's thread. Cancel() may
  // be called from any thread meanwhile; the scan then ends with "Escaneo cancelado.".
  bool ReadPage(QImage* image, QString* error);
  void Cancel();

 private:
  bool ReadFrame(TSaneFrame* frame, bool* last, QString* error);
  int IndexOf(const QString& name) const;
  void* handle_ = nullptr;
  std::atomic<bool> cancelled_{false};
};
