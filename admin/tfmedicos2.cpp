/*
 * Edits the current row of the user dataset dm_.Ibds, which TdmMedicos owns and this dialog only
 * borrows. The constructor builds one tab per area and binds most controls to a column through a
 * TklDataLink kept in links_: OnDataChange fills the control from the row, and OnUpdateData writes
 * it back. The first show runs FormShow, which fills the lists, the permission boxes and the
 * signature picture. The permission boxes, the company and the signature are not bound to columns:
 * BbGuardarClick hands them to dm_.Guardar, with firma_ holding a picture changed here but not yet
 * saved. done() catches every close so that an unsaved insert is dropped and pending edits can be
 * saved first.
 */
#include "admin/tfmedicos2.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/adminresources.h"
#include "admin/tdmmedicos.h"
#include "admin/tfaccesos.h"
#include "admin/tfpassword.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filedialogs.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldatalink.h"
#include "core/widgets/tkldbrichedit.h"

namespace {

// Captions in the order of the S/N characters that Permisos() builds. Box 3 is hidden unless
// klConfig->Consulta.swCie is set, but it still takes its place in the string.
const char* const kPermisos[TdmMedicos::kPermisos] = {
    "Diario de visitas", "Visita", "Informe", "Diagnósticos codificados", "Servicios",
    "Observaciones",     "Documentos", "Formularios", "Historia Clínica", "Pruebas"};

// Large icon for the top-left label: the doctor picture when medico is true, the staff picture
// otherwise.
QPixmap TipoPicture(bool medico) {
  return QPixmap(medico ? QStringLiteral(":/admin/icons/doctor-large.svg") : QStringLiteral(":/admin/icons/staff-large.svg"));
}

}  // namespace

// dm_ is a reference member, so the TdmMedicos passed in must outlive the dialog.
TfMedicos2::TfMedicos2(TdmMedicos& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfMedicos2");
  setWindowTitle(QStringLiteral("Editar usuario"));
  // Called before any admin icon is loaded through TipoPicture in MostrarTipo.
  InitAdminResources();

  // Top: who the user is.
  ImgTipo = Named(new QLabel(this), "ImgTipo");
  ImgTipo->setFixedSize(64, 64);
  EdNombre = Named(new QLineEdit(this), "EdNombre");
  EdDni = Named(new QLineEdit(this), "EdDni");
  CbActivo = Named(new QCheckBox(QStringLiteral("Activo  (Los usuarios inactivos no pueden entrar al programa)"), this), "CbActivo");
  RgTipo = Named(new QGroupBox(QStringLiteral(" Tipo de usuario "), this), "RgTipo");
  RbMedico = Named(new QRadioButton(QStringLiteral("Médico"), RgTipo), "RbMedico");
  RbAdministrativo = Named(new QRadioButton(QStringLiteral("Administrativo"), RgTipo), "RbAdministrativo");
  auto* tipoLay = new QVBoxLayout(RgTipo);
  tipoLay->addWidget(RbMedico);
  tipoLay->addWidget(RbAdministrativo);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nombre"), EdNombre);
  form->addRow(QStringLiteral("DNI"), EdDni);
  form->addRow(QString(), CbActivo);
  auto* top = new QHBoxLayout;
  top->addWidget(ImgTipo, 0, Qt::AlignTop);
  top->addLayout(form, 1);
  top->addWidget(RgTipo, 0, Qt::AlignTop);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  // Tabs are added in the order of the calls below. MostrarTipo looks tabs up with indexOf and
  // does not rely on fixed indices.
  auto page = [this](const char* name, const QString& caption) {
    auto* w = Named(new QWidget(PageControl1), name);
    PageControl1->addTab(w, caption);
    return w;
  };
  TsMedicos = page("TsMedicos", QStringLiteral("Médicos"));
  TsSeguridad = page("TsSeguridad", QStringLiteral("Seguridad"));
  TsLopd = page("TsLopd", QStringLiteral("Lopd"));
  TsFirma = page("TsFirma", QStringLiteral("Firma"));
  TsFacturacion = page("TsFacturacion", QStringLiteral("Facturación"));
  TsRecetas = page("TsRecetas", QStringLiteral("Recetas"));

  // "Médicos"
  CbEspecialidad = Named(new QComboBox(TsMedicos), "CbEspecialidad");
  // With NoInsert, typed text never becomes a list item. The specialty reaches the row only from
  // the edit text, through its link.
  CbEspecialidad->setEditable(true);
  CbEspecialidad->setInsertPolicy(QComboBox::NoInsert);
  SbInfoEspecialidad = Named(new QToolButton(TsMedicos), "SbInfoEspecialidad");
  SbInfoEspecialidad->setText(QStringLiteral("?"));
  EdColegiado = Named(new QLineEdit(TsMedicos), "EdColegiado");
  CbInforme = Named(new TklComboBox(TsMedicos), "CbInforme");
  CbImpreso = Named(new TklComboBox(TsMedicos), "CbImpreso");
  CbHistcli = Named(new TklComboBox(TsMedicos), "CbHistcli");
  CbSinagenda = Named(new QCheckBox(QStringLiteral("Este médico no tiene agenda (No aparecerá en el desplegable para "
                                                   "seleccionar agenda)"),
                                    TsMedicos),
                      "CbSinagenda");
  {
    auto* esp = new QHBoxLayout;
    esp->addWidget(CbEspecialidad, 1);
    esp->addWidget(SbInfoEspecialidad);
    auto* f = new QFormLayout(TsMedicos);
    f->addRow(QStringLiteral("Especialidad"), esp);
    f->addRow(QStringLiteral("Nº Colegiado"), EdColegiado);
    f->addRow(QStringLiteral("Informe médico predeterminado"), CbInforme);
    f->addRow(QStringLiteral("Impreso predeterminado"), CbImpreso);
    f->addRow(QStringLiteral("Historia clínica predeterminada"), CbHistcli);
    f->addRow(QString(), CbSinagenda);
  }

  // "Seguridad"
  BbPass = MakePushButton(TsSeguridad, "BbPass", QStringLiteral("Cambiar contraseña"));
  LbFechaPwd = Named(new QLabel(TsSeguridad), "LbFechaPwd");
  BbDesbloquear = MakePushButton(TsSeguridad, "BbDesbloquear", QStringLiteral("Desbloquear"));
  BbAccesoMenu = MakePushButton(TsSeguridad, "BbAccesoMenu", QStringLiteral("Acceso menú"));
  GbPermisos = Named(new QGroupBox(QStringLiteral(" Permisos de acceso a las pestañas de la pantalla 'Visitas' "), TsSeguridad),
                     "GbPermisos");
  {
    auto* g = new QGridLayout(GbPermisos);
    for (int i = 0; i < TdmMedicos::kPermisos; ++i) {
      CbPermiso[i] = new QCheckBox(QString::fromUtf8(kPermisos[i]), GbPermisos);
      CbPermiso[i]->setObjectName(QStringLiteral("CbPermiso%1").arg(i + 1));
      // With ten boxes, i % 5 gives the row and i / 5 the column. Boxes 0–4 fill the first column
      // and 5–9 the second, so box 7 goes to row 2, column 1.
      g->addWidget(CbPermiso[i], i % 5, i / 5);
      connect(CbPermiso[i], &QCheckBox::clicked, this, [this] {
        // The boxes are not bound to a column, so a click puts the dataset into Edit. That lets
        // done() see a pending change. This is skipped while FormShow is filling the boxes.
        if (!swOnShow && dm_.Ibds.State() == db::DsState::Browse) dm_.Ibds.Edit();
      });
    }
    auto* v = new QVBoxLayout(TsSeguridad);
    auto* row = new QHBoxLayout;
    row->addWidget(BbPass);
    row->addWidget(LbFechaPwd, 1);
    v->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(BbDesbloquear);
    row2->addWidget(BbAccesoMenu);
    row2->addStretch();
    v->addLayout(row2);
    v->addWidget(GbPermisos);
    v->addStretch();
  }

  // "Lopd"
  LbLopdInfo = Named(new QLabel(TsLopd), "LbLopdInfo");
  LbLopdInfo->setWordWrap(true);
  CbLopdsw = Named(new QCheckBox(QStringLiteral("Usar coletilla LOPD personalizada"), TsLopd), "CbLopdsw");
  BbEditarLopd = MakePushButton(TsLopd, "BbEditarLopd", QStringLiteral("Editar coletilla LOPD personalizada"));
  // The rich edit uses its own data link, not one from links_, so FlushLinks flushes it
  // separately.
  DbreLopd = Named(new TklDBRichEdit(TsLopd), "DbreLopd");
  DbreLopd->SetDataSource(&dm_.Ibds);
  DbreLopd->SetDataField(QStringLiteral("LOPDTXT"));
  {
    auto* v = new QVBoxLayout(TsLopd);
    v->addWidget(LbLopdInfo);
    v->addWidget(CbLopdsw);
    v->addWidget(BbEditarLopd, 0, Qt::AlignLeft);
    v->addWidget(DbreLopd, 1);
  }

  // "Firma"
  CbSwfirma = Named(new QCheckBox(QStringLiteral("Imprimir la firma de este médico en sus informes médicos"), TsFirma), "CbSwfirma");
  ImgFirma = Named(new QLabel(TsFirma), "ImgFirma");
  // The 360x120 size matches the 3x1 ratio in the advice text. MostrarFirma scales the picture
  // into this size.
  ImgFirma->setFixedSize(360, 120);
  ImgFirma->setFrameShape(QFrame::Box);
  ImgFirma->setAlignment(Qt::AlignCenter);
  BbSelFirma = MakePushButton(TsFirma, "BbSelFirma", QStringLiteral("Seleccionar imagen de firma"));
  BbBorrarFirma = MakePushButton(TsFirma, "BbBorrarFirma", QStringLiteral("Eliminar imagen de firma"));
  {
    auto* v = new QVBoxLayout(TsFirma);
    v->addWidget(CbSwfirma);
    auto* row = new QHBoxLayout;
    row->addWidget(ImgFirma);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BbSelFirma);
    buttons->addWidget(BbBorrarFirma);
    buttons->addStretch();
    row->addLayout(buttons);
    row->addStretch();
    v->addLayout(row);
    auto* advice = new QLabel(QStringLiteral("La imagen de la firma tiene una proporción 3x1. Como mínimo 360 pixels de "
                                             "ancho y 120 de altura."),
                              TsFirma);
    advice->setObjectName("LbFirmaInfo");
    advice->setWordWrap(true);
    v->addWidget(advice);
    v->addStretch();
  }

  // "Facturación"
  CbEmpresa = Named(new TklComboBox(TsFacturacion), "CbEmpresa");
  {
    auto* v = new QVBoxLayout(TsFacturacion);
    v->addWidget(new QLabel(QStringLiteral("Empresa predeterminada en la introducción de servicios"), TsFacturacion));
    v->addWidget(CbEmpresa);
    auto* note = new QLabel(QStringLiteral("Si no selecciona una empresa, se cogerá la predeterminada definida en la "
                                           "pantalla de Empresas / Profesionales."),
                            TsFacturacion);
    note->setWordWrap(true);
    v->addWidget(note);
    v->addStretch();
  }

  // "Recetas"
  CbTiporeceta = Named(new QCheckBox(QStringLiteral("Utilizar la numeración de recetas del colegio oficial de médicos "
                                                    "(sólo para España)"),
                                     TsRecetas),
                       "CbTiporeceta");
  GbPrescriptor = Named(new QGroupBox(QStringLiteral(" Datos para el prescriptor de la receta "), TsRecetas), "GbPrescriptor");
  EdDireccion = Named(new QLineEdit(GbPrescriptor), "EdDireccion");
  EdCp = Named(new QLineEdit(GbPrescriptor), "EdCp");
  EdPoblacion = Named(new QLineEdit(GbPrescriptor), "EdPoblacion");
  EdEmail = Named(new QLineEdit(GbPrescriptor), "EdEmail");
  EdTelefono = Named(new QLineEdit(GbPrescriptor), "EdTelefono");
  {
    auto* f = new QFormLayout(GbPrescriptor);
    f->addRow(QStringLiteral("Dirección"), EdDireccion);
    f->addRow(QStringLiteral("CP"), EdCp);
    f->addRow(QStringLiteral("Población"), EdPoblacion);
    f->addRow(QStringLiteral("Email"), EdEmail);
    f->addRow(QStringLiteral("Teléfono"), EdTelefono);
    auto* v = new QVBoxLayout(TsRecetas);
    v->addWidget(CbTiporeceta);
    v->addWidget(GbPrescriptor);
    v->addStretch();
  }

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BbGuardar);
  bottom->addWidget(BbSalir);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(bottom);
  resize(640, 520);

  // The row's fields.
  BindEdit(EdNombre, "NOMBRE", true);
  BindEdit(EdDni, "DNI", true);
  BindEdit(EdColegiado, "COLEGIADO", false);
  for (auto [edit, field] : {std::pair{EdDireccion, "DIRECCION"}, {EdCp, "CP"}, {EdPoblacion, "POBLACION"},
                             {EdEmail, "EMAIL"}, {EdTelefono, "TELEFONO"}})
    BindEdit(edit, field, false);
  // Each check box stores its own checked and unchecked strings. A column holding anything other
  // than the checked string shows as unchecked.
  BindCheck(CbActivo, "ACTIVO", "S", ".");
  BindCheck(CbSinagenda, "SINAGENDA", "S", "N");
  BindCheck(CbLopdsw, "LOPDSW", "S", "N");
  BindCheck(CbSwfirma, "SWFIRMA", "S", "N");
  BindCheck(CbTiporeceta, "TIPORECETA", "O", "N");
  // The lookup lists are loaded once here. An id in the row that is not in the list leaves the
  // combo with no selection.
  BindLookup(CbInforme, "IDINFORME", TdmMedicos::Informes());
  BindLookup(CbImpreso, "IDIMPRESO", TdmMedicos::Impresos());
  BindLookup(CbHistcli, "IDHISTCLI", TdmMedicos::HistoriasClinicas());
  {
    TklDataLink* l = Link(RgTipo);
    l->OnDataChange = [this, l] {
      // A TIPO of "M" checks Médico, and "A" checks Administrativo. Any other value, or no field,
      // unchecks both, and MostrarTipo then treats the user as a doctor.
      const QString t = l->HasField() ? l->Field().AsString() : QString();
      const bool cambia = RbMedico->isChecked() != (t == QLatin1String("M")) ||
                          RbAdministrativo->isChecked() != (t == QLatin1String("A"));
      RbMedico->setChecked(t == QLatin1String("M"));
      RbAdministrativo->setChecked(t == QLatin1String("A"));
      if (cambia) MostrarTipo();  // a post of the same row (a new password) leaves tab and focus alone
    };
    // Writes "A" only when Administrativo is checked. A row with neither box checked is stored as
    // "M" when flushed.
    l->OnUpdateData = [this, l] { l->Field().SetString(RbAdministrativo->isChecked() ? QStringLiteral("A") : QStringLiteral("M")); };
    for (QRadioButton* rb : {RbMedico, RbAdministrativo})
      connect(rb, &QRadioButton::clicked, this, [this, l] {
        // A click writes the type to the row at once, so the visible tabs follow the choice.
        if (l->Modified()) l->UpdateRecord();
        MostrarTipo();
      });
    l->SetDataSet(&dm_.Ibds);
    l->SetDataField("TIPO");
  }
  {
    TklDataLink* l = Link(CbEspecialidad);
    l->OnDataChange = [this, l] { CbEspecialidad->setEditText(l->HasField() ? l->Field().AsString() : QString()); };
    // The specialty is stored trimmed and in upper case, whatever was typed or picked.
    l->OnUpdateData = [this, l] { l->Field().SetString(CbEspecialidad->currentText().trimmed().toUpper()); };
    connect(CbEspecialidad->lineEdit(), &QLineEdit::textEdited, this, [this, l](const QString& t) {
      if (t != t.toUpper()) {
        // setText moves the cursor to the end, so its position is saved and put back. That keeps
        // typing in the middle of the text where it was.
        const int pos = CbEspecialidad->lineEdit()->cursorPosition();
        CbEspecialidad->lineEdit()->setText(t.toUpper());
        CbEspecialidad->lineEdit()->setCursorPosition(pos);
      }
      l->Modified();
    });
    // Picking an item from the list writes it to the row at once. Typed text waits for FlushLinks.
    connect(CbEspecialidad, &QComboBox::activated, this, [l] {
      if (l->Modified()) l->UpdateRecord();
    });
    l->SetDataSet(&dm_.Ibds);
    l->SetDataField("ESPECIALIDAD");
  }
  {
    TklDataLink* l = Link(LbFechaPwd);
    l->OnDataChange = [this, l] {
      const QDateTime d = l->HasField() ? l->Field().AsDateTime() : QDateTime();
      // Shows a date such as 03/07/2021 14:05 after the caption. A null or invalid value leaves
      // the caption with nothing after it.
      LbFechaPwd->setText(QStringLiteral("Fecha del último cambio de contraseña : ") +
                          (d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString()));
    };
    l->SetDataSet(&dm_.Ibds);
    l->SetDataField("UACPWDFECHA");
  }
  // The company is written by "Guardar"; choosing one is a change to keep or discard.
  connect(CbEmpresa, &TklComboBox::OnChange, this, [this] {
    if (!swOnShow && dm_.Ibds.State() == db::DsState::Browse) dm_.Ibds.Edit();
  });
  // The prescriptor data is hidden while the official numbering is ticked. The link filled this
  // box before this connection was made, so FormShow sets the starting visibility itself.
  connect(CbTiporeceta, &QCheckBox::toggled, this, [this](bool on) { GbPrescriptor->setVisible(!on); });

  connect(SbInfoEspecialidad, &QToolButton::clicked, this, [] {
    MsgInfo(QStringLiteral("Si la epecialidad que busca no está en el desplegable, puede introducirla escribiendo "
                           "directamente en el cuadro."));
  });
  connect(BbPass, &QPushButton::clicked, this, [this] { BbPassClick(); });
  connect(BbDesbloquear, &QPushButton::clicked, this, [this] { BbDesbloquearClick(); });
  connect(BbAccesoMenu, &QPushButton::clicked, this, [this] { BbAccesoMenuClick(); });
  connect(BbEditarLopd, &QPushButton::clicked, this, [this] { EditarLopd(); });
  connect(BbSelFirma, &QPushButton::clicked, this, [this] {
    const QString f = AskOpenFile(this, QStringLiteral("Seleccione imagen firma"),
                                  QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp *.png)"));
    // An empty name means the file dialog was cancelled, and nothing changes.
    if (!f.isEmpty()) CargarFirma(f);
  });
  connect(BbBorrarFirma, &QPushButton::clicked, this, [this] { BorrarFirma(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  // reject() goes through done(), which deals with unsaved changes.
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TfMedicos2::~TfMedicos2() = default;

// The link is parented to its control, so it is destroyed with the control. links_ keeps the raw
// pointers, in creation order, for FlushLinks.
TklDataLink* TfMedicos2::Link(QWidget* control) {
  auto* l = new TklDataLink(control);
  l->setParent(control);
  links_.push_back(l);
  return l;
}

void TfMedicos2::BindEdit(QLineEdit* edit, const QString& field, bool upper) {
  TklDataLink* l = Link(edit);
  l->OnDataChange = [edit, l] { edit->setText(l->HasField() ? l->Field().AsString() : QString()); };
  l->OnUpdateData = [edit, l] { l->Field().SetString(edit->text()); };
  if (upper) ForceEditCase(edit, true);
  // Typed text reaches the row only when FlushLinks runs. Check boxes and combos, by contrast,
  // write on each click or change.
  connect(edit, &QLineEdit::textEdited, this, [l] { l->Modified(); });
  l->SetDataSet(&dm_.Ibds);
  l->SetDataField(field);  // the link limits the edit to the column's length
}

void TfMedicos2::BindCheck(QCheckBox* box, const QString& field, const QString& on, const QString& off) {
  TklDataLink* l = Link(box);
  l->OnDataChange = [box, l, on] { box->setChecked(l->HasField() && l->Field().AsString() == on); };
  l->OnUpdateData = [box, l, on, off] { l->Field().SetString(box->isChecked() ? on : off); };
  connect(box, &QCheckBox::clicked, this, [l] {
    if (l->Modified()) l->UpdateRecord();
  });
  l->SetDataSet(&dm_.Ibds);
  l->SetDataField(field);
}

// The empty caption passed to LoadAll adds no "none" entry. SetKeyInt returns false for an id not
// in the list, and the combo is then cleared to index -1.
void TfMedicos2::BindLookup(TklComboBox* combo, const QString& field, const IdNombres& filas) {
  combo->LoadAll(filas, QString());
  TklDataLink* l = Link(combo);
  l->OnDataChange = [combo, l] {
    if (!l->HasField() || !combo->SetKeyInt(l->Field().AsInt())) combo->setCurrentIndex(-1);
  };
  l->OnUpdateData = [combo, l] { combo->SaveToField(l->Field()); };
  connect(combo, &TklComboBox::OnChange, this, [l] {
    if (l->Modified()) l->UpdateRecord();
  });
  l->SetDataSet(&dm_.Ibds);
  l->SetDataField(field);
}

// Copies every bound control into the row. It runs before saving, changing a password, unlocking
// and NeedsAgenda, so those act on what is on screen.
void TfMedicos2::FlushLinks() {
  for (TklDataLink* l : links_) l->UpdateRecord();
  DbreLopd->DataLink().UpdateRecord();
}

void TfMedicos2::showEvent(QShowEvent* e) {
  // prepared_ makes FormShow run only on the first show, even if the dialog is shown again.
  if (!prepared_) FormShow();
  QDialog::showEvent(e);
}

void TfMedicos2::FormShow() {
  prepared_ = true;
  // swOnShow stays true while the controls are filled, so the CbEmpresa and permission handlers do
  // not put the dataset into Edit.
  swOnShow = true;
  db::DataSet& ds = dm_.Ibds;
  CbEmpresa->Zap();
  CbEmpresa->LoadAll(TdmMedicos::Empresas(), QStringLiteral("NINGUNA"));
  // The company list is reloaded on each call, with "NINGUNA" as the first item. A null or unknown
  // IDEMPRESA falls back to index 0, that item.
  if (!CbEmpresa->SetKeyInt(ds.FieldByName("IDEMPRESA").AsInt())) CbEmpresa->setCurrentIndex(0);
  LbLopdInfo->setText(QStringLiteral(
      "Al final de cada informe médico se imprime una coletilla sobre la protección de datos (LOPD). Normalmente es el "
      "texto definido en \"Configuración\" > \"LOPD\". Si quiere que este médico tenga su propia coletilla, marque "
      "\"Usar coletilla LOPD personalizada\" y pulse el botón \"Editar coletilla LOPD personalizada\"."));
  try {
    // A failure here is reported, and the rest of the preparation still runs.
    dm_.FixSwitches();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  PageControl1->setCurrentIndex(0);
  MostrarTipo();
  const bool admin = TdmMedicos::EsAdministrador();
  // Unlocking is offered only to an administrator, and only when BLOQUEADO is "S".
  BbDesbloquear->setEnabled(admin && ds.FieldByName("BLOQUEADO").AsString() == QLatin1String("S"));
  if (!admin) Bloquear();

  const QString permisos = TdmMedicos::WidenPermisos(ds.FieldByName("PERMISOS").AsString());
  // Character i of the widened string decides box i. A position past the string's end gives an
  // empty mid(), which leaves that box unchecked.
  for (int i = 0; i < TdmMedicos::kPermisos; ++i) CbPermiso[i]->setChecked(permisos.mid(i, 1) == QLatin1String("S"));
  CbPermiso[3]->setVisible(klConfig->Consulta.swCie);

  QStringList actuales;
  // The current items are passed to Especialidades before the list is rebuilt. The row's specialty
  // is then set again as the edit text, because clear() empties it.
  for (int i = 0; i < CbEspecialidad->count(); ++i) actuales << CbEspecialidad->itemText(i);
  const QString especialidad = ds.FieldByName("ESPECIALIDAD").AsString();
  CbEspecialidad->clear();
  CbEspecialidad->addItems(TdmMedicos::Especialidades(actuales));
  CbEspecialidad->setEditText(especialidad);
  const int i = ds.FieldIndex("ESPECIALIDAD");
  // Limits typing to the column's size. FieldIndex gives a negative value when the column is
  // missing, and no limit is set then.
  if (i >= 0) CbEspecialidad->lineEdit()->setMaxLength(ds.FieldInfos()[size_t(i)].size);
  GbPrescriptor->setVisible(!CbTiporeceta->isChecked());
  MostrarFirma();
  swOnShow = false;
}

void TfMedicos2::Bloquear() {
  // Non-administrators cannot change the type, agenda, activity, permissions or menu access.
  // Unless the row is their own, the name, specialty, number, DNI and password are locked too.
  for (QWidget* w : std::initializer_list<QWidget*>{RgTipo, CbSinagenda, CbActivo, GbPermisos, BbAccesoMenu}) w->setEnabled(false);
  for (QCheckBox* b : CbPermiso) b->setEnabled(false);
  if (!dm_.EsPropio())
    for (QWidget* w : std::initializer_list<QWidget*>{EdNombre, CbEspecialidad, EdColegiado, EdDni, BbPass}) w->setEnabled(false);
}

void TfMedicos2::MostrarTipo() {
  const bool medico = !RbAdministrativo->isChecked();
  // An administrative user keeps only the Seguridad tab. The current tab moves to the first one
  // shown for the type.
  for (QWidget* page : {TsMedicos, TsLopd, TsFirma, TsFacturacion, TsRecetas})
    PageControl1->setTabVisible(PageControl1->indexOf(page), medico);
  PageControl1->setCurrentWidget(medico ? TsMedicos : TsSeguridad);
  ImgTipo->setPixmap(TipoPicture(medico));
}

void TfMedicos2::MostrarFirma() {
  // An engaged firma_ takes priority over the column, even when it is empty. A picture deleted
  // here therefore shows nothing, though the column still holds the old one.
  QByteArray bytes = firma_ ? *firma_ : dm_.Ibds.FieldByName("IMGFIRMA").AsBytes();
  QImage img;
  if (bytes.isEmpty() || !img.loadFromData(bytes)) {
    ImgFirma->clear();
    return;
  }
  ImgFirma->setPixmap(QPixmap::fromImage(img.scaled(ImgFirma->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TfMedicos2::CargarFirma(const QString& fileName) {
  QByteArray bytes;
  // A .bmp file is kept byte for byte once it parses as a BMP. Any other picture is decoded and
  // then encoded as a BMP in memory.
  if (QFileInfo(fileName).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
    QFile f(fileName);
    QImage check;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    if (!check.loadFromData(bytes, "BMP")) bytes.clear();
  } else {
    const QImage img(fileName);
    QBuffer buf(&bytes);
    if (img.isNull() || !buf.open(QIODevice::WriteOnly) || !img.save(&buf, "BMP")) bytes.clear();
  }
  // On failure firma_ is left untouched and the dataset is not put into Edit.
  if (bytes.isEmpty()) {
    ShowMessage(QStringLiteral("Ha ocurrido un error al cargar la imagen."), QStringLiteral("!"), MsgIcon::Warning);
    return false;
  }
  // Edit makes done() see the change. The bytes reach the database only through Guardar.
  dm_.Ibds.Edit();
  firma_ = bytes;
  MostrarFirma();
  return true;
}

void TfMedicos2::BorrarFirma() {
  // Checks the picture that is currently in effect: firma_ when it is engaged, otherwise the
  // column.
  const bool hay = firma_ ? !firma_->isEmpty() : !dm_.Ibds.FieldByName("IMGFIRMA").AsBytes().isEmpty();
  if (!hay) return;
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar la firma ?"), mbYes | mbNo) != mbYes) return;
  dm_.Ibds.Edit();
  // An engaged empty array means "delete on save". reset() would instead mean "no change here".
  firma_ = QByteArray();
  MostrarFirma();
}

void TfMedicos2::EditarLopd() { DbreLopd->Editar(); }

bool TfMedicos2::NeedsAgenda() {
  // Flushes first, so dm_ decides from what is on screen.
  FlushLinks();
  return dm_.NeedsAgenda();
}

QString TfMedicos2::Permisos() const {
  QString p;
  // One character per box, in box order. With only boxes 0 and 2 ticked the result is
  // "SNSNNNNNNN".
  for (const QCheckBox* b : CbPermiso) p += b->isChecked() ? QLatin1Char('S') : QLatin1Char('N');
  return p;
}

bool TfMedicos2::BbGuardarClick() {
  try {
    FlushLinks();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
    return false;
  }
  QString error;
  // Rechazado shows an information message and Fallo an error. In both cases the function returns
  // false and the dialog stays open.
  switch (dm_.Guardar(Permisos(), firma_, CbEmpresa->GetKeyInt(), &error)) {
    case TdmMedicos::Guardado::Rechazado:
      MsgInfo(error);
      return false;
    case TdmMedicos::Guardado::Fallo:
      MsgError(error);
      return false;
    case TdmMedicos::Guardado::Hecho:
      break;
  }
  // The agenda check runs only after a successful save. None of its outcomes stops the dialog from
  // closing.
  switch (dm_.RevisaAgenda(&error)) {
    case TdmMedicos::Agenda::Igual:
      break;
    case TdmMedicos::Agenda::Creada:
      MsgInfo(QStringLiteral("Se ha creado la agenda de este médico."));
      break;
    case TdmMedicos::Agenda::NoCreada:
      ShowMessage(QStringLiteral("Ha ocurrido un error al crear la agenda de este médico.\n\n") + error,
                  QStringLiteral("Error"), MsgIcon::Error);
      break;
    case TdmMedicos::Agenda::Sobra:
      if (ShowMessage(QStringLiteral("Este usuario ya no debería tener agenda.\n\n¿ Desea eliminar su agenda y sus citas ?"
                                     "\n\nAtención : no quedará nada de la agenda de este médico."),
                      QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes)
        Guarded([this] { dm_.BorrarAgenda(); });
      break;
  }
  firma_.reset();
  // closing_ makes the done() called from accept() skip the unsaved-changes question.
  closing_ = true;
  accept();
  return true;
}

bool TfMedicos2::BbPassClick() {
  // Only an administrator or the user of this row may go on.
  if (!TdmMedicos::EsAdministrador() && !dm_.EsPropio()) {
    MsgInfo(QStringLiteral("Sólo el administrador o el propio usuario pueden cambiar las contraseñas."));
    return false;
  }
  db::DataSet& ds = dm_.Ibds;
  FlushLinks();
  TfPassword dlg;
  // An administrator is not asked for the old password. Other users are checked against the
  // trimmed CONTRAS value.
  dlg.pwdold = TdmMedicos::EsAdministrador() ? QString() : ds.FieldByName("CONTRAS").AsString().trimmed();
  dlg.vCaption = ds.FieldByName("NOMBRE").AsString();
  dlg.arOldPassword = dm_.HistorialContrasenas();
  dlg.exec();
  // A cancelled dialog changes nothing and returns false.
  if (dlg.swCancel) return false;
  try {
    dm_.AplicarContrasena(dlg.pwdnew);
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
    return false;
  }
  MsgInfo(QStringLiteral("La contraseña se ha cambiado correctamente."));
  return true;
}

void TfMedicos2::BbDesbloquearClick() {
  if (ShowMessage(QStringLiteral("\nEste usuario está actualmente bloqueado.\n\n¿ Desea desbloquearlo ?\n"),
                  QStringLiteral("Usuario bloqueado"), MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  FlushLinks();
  dm_.Desbloquear();
  // Once unlocked, the button stays disabled for the rest of this dialog.
  BbDesbloquear->setEnabled(false);
  MsgInfo(QStringLiteral("Usuario desbloqueado correctamente."));
}

void TfMedicos2::BbAccesoMenuClick() {
  if (!TdmMedicos::EsAdministrador()) {
    MsgInfo(QStringLiteral("Sólo el administrador puede modificar el acceso al menú.\n\nInicie sesión como administrador."));
    return;
  }
  db::DataSet& ds = dm_.Ibds;
  // Menu access is kept by user id, so a new or unsaved row without an ID is refused.
  if (ds.State() == db::DsState::Insert || ds.FieldByName("ID").IsNull()) {
    MsgInfo(QStringLiteral("Debe guardar el usuario para poder acceder a su menú"));
    return;
  }
  TfAccesos dlg(this);
  dlg.setWindowTitle(ds.FieldByName("NOMBRE").AsString());
  dlg.vIdUsu = ds.FieldByName("ID").AsInt();
  dlg.exec();
}

void TfMedicos2::done(int r) {
  if (!closing_) {
    db::DataSet& ds = dm_.Ibds;
    // A new row is dropped without asking.
    if (ds.State() == db::DsState::Insert) {
      ds.Cancel();
    } else if (ds.State() == db::DsState::Edit || firma_) {
      if (ShowMessage(QStringLiteral("Tiene cambios sin guardar.\n\n¿ Desea guardar los cambios antes de salir ?"),
                      QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo) == mbYes) {
        // A successful save closes the dialog through accept(), which calls done() again with
        // closing_ set. A refused save leaves the dialog open.
        BbGuardarClick();
        return;  // closed by a successful save; a refused one keeps the window open
      }
      ds.Cancel();
    }
  }
  QDialog::done(r);
}
