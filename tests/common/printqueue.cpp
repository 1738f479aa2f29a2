/*
 * Runs a private CUPS scheduler for the tests and reads what its queue prints. Get() builds the
 * single TestPrintQueue on first use and registers Stop() to run at application exit. Through
 * KeepRunning it calls Start(), which writes the configuration files and the PPD into its
 * temporary folder, starts cupsd in the foreground, points the process's CUPS clients at the port
 * and waits until lpstat lists the queue. Tests call Clear(), print, then WaitForOutput(), and
 * read the PDF with ReadPdf or PdfTextInOrder. DialogoImpresion swaps the report layer's print
 * dialog for one that writes a PDF of its own, and puts the saved dialogs back when destroyed.
 */
#include "printqueue.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

#include "herramientas.h"
#include "serverprocess.h"
#include "servers.h"

namespace {

// A printer that takes PDF after the system's pdftopdf filter, which lays out the copies and the page.
const char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KLPDF.PPD"
*Manufacturer: "Generic"
*Product: "(PDF)"
*ModelName: "Generic PDF"
*ShortNickName: "Generic PDF"
*NickName: "Generic PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*cupsManualCopies: True
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Page Region: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea A5/A5: "0 0 420 595"
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension A5/A5: "420 595"
*PaperDimension Letter/Letter: "612 792"
)PPD";

// Points the CUPS clients of this process at server: the variable for the programs it starts, and the
// client library in the process, which reads the variable once and keeps the first server it read.
bool PointCupsAt(const QByteArray& server) {
  // The variable is set first, so programs started later, such as the lpstat runs below, inherit
  // it even when the library cannot be loaded.
  qputenv("CUPS_SERVER", server);
  using SetServer = void (*)(const char*);
  // Looked up once per process. If the library or the symbol is missing, set stays null for every
  // later call as well.
  static const SetServer set = [] {
    void* lib = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
    return lib ? reinterpret_cast<SetServer>(::dlsym(lib, "cupsSetServer")) : nullptr;
  }();
  if (set) set(server.constData());
  // True only when the in-process client library was told. The environment variable is set either
  // way.
  return set != nullptr;
}

QString Output(const QString& folder) { return folder + "/out/salida.pdf"; }

}  // namespace

TestPrintQueue& TestPrintQueue::Get() {
  // Built on the first call. Its constructor only picks the folder and the port; it starts
  // nothing.
  static TestPrintQueue q;
  // Ended with the application, before the test's temporary folders go.
  static const bool ends = (qAddPostRoutine([] { q.Stop(); }), true);
  (void)ends;
  // Start() points the clients once. A later NoPrinters() call leaves them aimed at a closed port,
  // so each Get() points them back.
  if (q.Running()) PointCupsAt("127.0.0.1:" + QByteArray::number(q.port_));  // an earlier test may have taken them
  // When the scheduler is not running (the first call, or after Stop()), Start() runs again with
  // the same port and folder. A failure is recorded as a test failure rather than thrown, so
  // callers check Running().
  KeepRunning(q.Running(), [](QString* error) { return q.Start(error); }, "the print queue");
  return q;
}

// Under the system's temporary folder, not the test's own: started by root, the scheduler runs the
// filters as "lp", who must reach the folder.
TestPrintQueue::TestPrintQueue()
    : dir_(std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kl-impresora-XXXXXX"))), port_(ClosedPort()) {}

TestPrintQueue::~TestPrintQueue() { Stop(); }

// EndServerProcess ignores a pid of zero or less, so the scheduler is killed only once when Stop()
// runs both at exit and in the destructor.
void TestPrintQueue::Stop() { EndServerProcess(pid_); }

bool TestPrintQueue::Start(QString* error) {
  const QString d = dir_->path();
  const QByteArray e = QFile::encodeName(d);
  // The configuration below sends cupsd's spool, temporary, cache, state and log paths into these
  // folders. The out folder receives the PDF.
  for (const char* sub : {"spool", "tmp", "cache", "state", "ppd", "out", "log"}) QDir().mkpath(d + "/" + sub);
  // The filters run as the scheduler's user "lp" when it is started by root.
  const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                   QFile::ReadOther | QFile::ExeOther;
  // Mode 0755 on the root and on out: other users may enter and read these folders.
  QFile::setPermissions(d, all);
  QFile::setPermissions(d + "/out", all);
  ::chmod(QFile::encodeName(d + "/tmp").constData(), 01777);
  const QByteArray conf = "Listen 127.0.0.1:" + QByteArray::number(port_) +
                          "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  const QByteArray files = "ServerRoot " + e + "\nRequestRoot " + e + "/spool\nTempDir " + e + "/tmp\nCacheDir " + e +
                           "/cache\nStateDir " + e + "/state\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\n"
                           "DocumentRoot /usr/share/cups/doc-root\nAccessLog " + e + "/log/access_log\nErrorLog " + e +
                           "/log/error_log\nPageLog " + e + "/log/page_log\nFileDevice Yes\n";
  // One idle, accepting queue named Name() whose device is the output file. With ErrorPolicy
  // abort-job, a failing job is dropped and the queue stays up.
  const QByteArray printers = "<DefaultPrinter " + Name().toLatin1() + ">\nInfo PDF de prueba\nDeviceURI file://" +
                              QFile::encodeName(Output(d)) +
                              "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\nOpPolicy default\n"
                              "ErrorPolicy abort-job\n</DefaultPrinter>\n";
  if (!EscribeFichero(d + "/cupsd.conf", conf) || !EscribeFichero(d + "/cups-files.conf", files) ||
      !EscribeFichero(d + "/printers.conf", printers) || !EscribeFichero(d + "/ppd/" + Name() + ".ppd", kPpd)) {
    if (error) *error = "cannot write the configuration in " + d;
    return false;
  }
  const QString log = d + "/log/cupsd.out";
  // -f keeps cupsd in the foreground, so the pid returned is the scheduler itself and
  // EndServerProcess can kill it. A null environment keeps this process's environment.
  pid_ = StartServerProcess({"/usr/sbin/cupsd", "-f", "-c", e + "/cupsd.conf", "-s", e + "/cups-files.conf"}, nullptr,
                            log, error);
  // StartServerProcess gave -1 here, so Running() reports false.
  if (pid_ <= 0) return false;
  // Pointed before waiting, so the lpstat check below already talks to this scheduler.
  PointCupsAt("127.0.0.1:" + QByteArray::number(port_));
  return WaitForServer(
      pid_, log,
      [this] {
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, quint16(port_));
        // Ready only when the port accepts a connection within 200 ms and lpstat lists the queue
        // by name. WaitForServer repeats this every 50 ms for up to 20 s.
        return sock.waitForConnected(200) && Ejecuta("lpstat", {"-p", Name()}).contains(Name());
      },
      error);
}

// Called before printing, so that WaitForOutput() cannot return a file left by an earlier job.
void TestPrintQueue::Clear() { QFile::remove(Output(dir_->path())); }

QString TestPrintQueue::WaitForOutput(int timeoutMs) {
  const QString out = Output(dir_->path());
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    // Both conditions must hold: an empty lpstat -o means no job is left in the queue, and a file
    // larger than zero bytes means the device wrote something.
    if (Ejecuta("lpstat", {"-o", Name()}).trimmed().isEmpty() && QFileInfo(out).size() > 0) return out;
    // Polls every 100 ms, which gives about 300 checks with the default 30000 ms.
    QThread::msleep(100);
  }
  QFile log(dir_->path() + "/log/error_log");
  log.open(QIODevice::ReadOnly);
  // On timeout the scheduler's error log goes into a non-fatal failure and an empty path is
  // returned, so the test goes on and its later checks find no file.
  ADD_FAILURE() << "no job came out of the queue:\n" << log.readAll().toStdString();
  return {};
}

// ClosedPort() returns a port with no listener, so CUPS clients find no scheduler and therefore no
// printers.
bool NoPrinters() { return PointCupsAt("127.0.0.1:" + QByteArray::number(ClosedPort())); }

PdfFacts ReadPdf(const QString& file) {
  PdfFacts f;
  const QString info = Ejecuta("pdfinfo", {file});
  const auto pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
  // A missing line gives 0 pages and an empty page size, for example when pdfinfo cannot read the
  // file.
  f.pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
  const auto size = QRegularExpression("Page size:\\s+(.*)").match(info);
  f.pageSize = size.hasMatch() ? size.captured(1).trimmed() : QString();
  // -layout keeps the page's columns in place, and "-" sends the text to standard output.
  f.text = Ejecuta("pdftotext", {"-layout", file, "-"});
  return f;
}

QString PdfTextInOrder(const QString& file) {
  QProcess p;
  p.start("pdftotext", {file, "-"});
  // Waits at most 20 s. The result is empty when pdftotext cannot start or prints nothing.
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// saved_ copies the current dialogs before print is replaced, so the destructor restores whatever
// was there before, including another DialogoImpresion's dialog.
DialogoImpresion::DialogoImpresion() : saved_(report::Dialogs()), dir_(std::make_unique<QTemporaryDir>()) {
  report::Dialogs().print = [this](QPrinter& p, QWidget*) {
    // Counts each time the report layer asks for the dialog. Returning true accepts it, with the
    // printer set to write a PDF into this object's temporary folder.
    ++veces;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(Pdf());
    return true;
  };
}

// Restores by value, so nested instances must be destroyed in reverse order of construction for
// the original dialogs to come back.
DialogoImpresion::~DialogoImpresion() { report::Dialogs() = saved_; }

QString DialogoImpresion::Pdf() const { return dir_->filePath("impreso.pdf"); }
