#pragma once
// "Configuración": every setting of the program, as a tree of pages. Global pages (administrator
// only) and local pages (this computer or this user); "Guardar y salir" writes every store at once.
#include <QDialog>
#include <QFont>
#include <functional>
#include <map>

#include "settings/tdmconfig.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TklReport;

class TfConfig : public QDialog {
  Q_OBJECT
 public:
  explicit TfConfig(QWidget* parent = nullptr);
  ~TfConfig() override;

  QTreeWidget* TvConfig;
  QStackedWidget* PcConfig;
  QPushButton* BbGuardar;
  QPushButton* BbSalir;

  // Contraseña Zip
  QLineEdit* EdPwdZip;
  QLabel* LbPwdZipRegla;
  // Control de usuarios
  QSpinBox *SeUacMaxTry, *SeUacMinLong, *SeUacPwdTimeout;
  QCheckBox *CbUacLetras, *CbUacNum, *CbUacSim, *CbUacNoRepeat;
  // Correo electrónico
  QLineEdit *EdEmailSmtp, *EdEmailOrigen, *EdEmailUsuario, *EdEmailPwd;
  QSpinBox *SeEmailPuerto, *SeEmailPauseSec, *SeEmailPauseEmail;
  QCheckBox* CbEmailSSL;
  QComboBox* CoEmailTLS;
  QPushButton* BbTestEmail;
  QLabel* LbSslAviso;
  // Etiquetas y Recetas (global): the template designer
  QPushButton *BbDisEtiPac, *BbDisEtiVis, *BbDisRecetas;
  // Fuentes
  QLabel *LbFuenteTitulo, *LbFuenteParrafo;
  QPushButton *BbFuenteTitulo, *BbFuenteParrafo;
  QTextEdit* ReMuestra;
  // Logotipo
  QLabel* ImLogo;
  QPushButton *BbSelLogo, *BbDelLogo;
  // Seguridad
  QCheckBox* CbSeg[5];
  QSpinBox* SeSeg[5];
  // Sms
  QLabel* LbSmsLink;
  QLineEdit *EdSmsUsu, *EdSmsPwd, *EdSmsRemitente;
  QComboBox* CoSmsProveedor;
  QGroupBox* GbSmsDistribuidor;
  QLineEdit *EdSmsLogin2, *EdSmsPwd2, *EdSmsLogin3, *EdSmsPwd3, *EdSmsSufijo4;
  // Varios
  QCheckBox *CbLopd, *CbSoloAdmModHist, *CbAgendaPermisoUsuarios, *CbAgendaPermisoHorarios;
  QSlider* TbDesplaCab;
  QLabel* LbDesplaCab;
  // Agenda
  QLabel* LbAgendaInfo;
  QCheckBox *CbAgendaIndepe, *CbNumerarCitasFDH;
  // Copias de seguridad
  QLineEdit *EdPathGbk, *EdPathFbBin;
  QPushButton *BbPathGbk, *BbPathFbBin;
  QSpinBox* SeNumCopias;
  QCheckBox *CbAutoBackupIn, *CbAutoBackupOut;
  // Diario de visitas
  QComboBox* CoDobleClic;
  QCheckBox* CbModoRestringido;
  // Etiquetas (local), Informes, Recetas (local): copies and printers
  QSpinBox *SeCopiasEtiVis, *SeCopiasEtiPac, *SeCopiasInforme;
  QLineEdit *EdImpEtiVis, *EdImpEtiPac, *EdImpRecetas;
  QPushButton *BbImpEtiVis, *BbImpEtiPac, *BbImpRecetas, *BbDelImpEtiVis, *BbDelImpEtiPac, *BbDelImpRecetas;
  // Firma digital
  QLineEdit *EdTabletExe, *EdTabletDirTmp, *EdTabletDirCopiar;
  QPushButton *BbTabletExe, *BbTabletDirTmp, *BbTabletDirCopiar;
  QCheckBox *CbTabletCopiar, *CbTabletAddDoc, *CbTabletEliminar, *CbTabletNoInfo;
  QComboBox* CoTabletClipboard;
  // Informes
  QCheckBox* CbRicheditAlt;
  // Sombreado
  QCheckBox* CbSombraActivo;
  QSlider* TbSombraAlpha;
  QPushButton* BbProbarSombra;

  QFont FuenteParrafo, FuenteTitulo;

  // The page a tree node shows, by the node's texts from its root ("Local/Copias de seguridad").
  QWidget* Page(const QString& path) const;
  QTreeWidgetItem* Node(const QString& path) const;
  void TvConfigClick(QTreeWidgetItem* node);
  // The values as the controls hold them.
  TConfigValores Valores() const;
  // Saves; false (the dialog stays open) when a path or the SMS account suffix is refused. A failed
  // save shows its message and still closes, leaving the stores as they were.
  bool BbGuardarClick();
  void MuestraFuentes();
  void CambiaFuente(bool titulo);
  void SeleccionaLogo();
  void EliminaLogo();
  void EligeImpresora(QLineEdit* ed, int& indice);
  void QuitaImpresora(QLineEdit* ed, int& indice);
  void PathGbkExit();
  void ProbarSombra();
  void ProbarEmail();
  // "Diseñar plantilla …": the template of the templates folder in the designer, previewed with
  // one real row of its labels (none for prescriptions).
  enum class Plantilla { EtiquetaPaciente, EtiquetaVisita, Recetas };
  void DisenaPlantillaClick(Plantilla p);
  // What opens the designer; tests replace it.
  static std::function<bool(QWidget*, const QString&, TklReport*, QString*)>& Disenador();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* NewPage(const QString& path, const QString& nota = {});
  void MuestraValores();
  // f(control, value) for every control that shows one value as it is.
  template <class V, class F>
  void Controles(V& v, F f) const;
  void MuestraLogo();
  void AplicaImpresora(QLineEdit* ed, int& indice);
  TConfigValores cargado_;
  QString emailPrueba_;  // the last address of "Probar"
  QByteArray logo_;
  int impEtiPac_ = -1, impEtiVis_ = -1, impRecetas_ = -1;
  std::map<QString, QWidget*> pages_;
  std::map<QString, QTreeWidgetItem*> nodes_;
  QWidget* notaPage_ = nullptr;
  bool shown_ = false, cargadoOk_ = false;
};
