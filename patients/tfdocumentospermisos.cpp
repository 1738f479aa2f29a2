/*
 * Edits who may see a document. A radio group offers the permission options from
 * TdmArchivos::CaptionsPermisos, and two check lists hold doctors and administrative users, each
 * item storing the user id under Qt::UserRole. The caller sets Situacion before showing the
 * dialog. With "MENU", FormShow loads the stored permissions and "Guardar cambios" writes them; in
 * the other situations saving only accepts the dialog. The stored option and users are kept in
 * PermisosOld* so the write can compare old and new, and so custom users absent from both lists
 * keep their access. The lists can be edited only when the personalised option is chosen.
 */
#include "patients/tfdocumentospermisos.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklformutils.h"

namespace {

// Returns the checked state of every item in list order. BbGuardarClick passes both results to
// OpcionEquivalente.
QList<bool> Marcas(const TklCheckListBox* l) {
  QList<bool> m;
  for (int i = 0; i < l->count(); ++i) m << l->Checked(i);
  return m;
}

// The loaded custom users neither list shows (no longer active): they keep their permission.
QList<int> NoListados(const QList<int>& usuarios, const TklCheckListBox* medicos, const TklCheckListBox* otros) {
  // Each loaded id is looked up by its Qt::UserRole value in both lists, and the ids found in
  // neither are returned in input order. For example, loaded {4, 9} with only 4 listed gives {9}.
  QList<int> r;
  for (int u : usuarios) {
    bool listado = false;
    for (const TklCheckListBox* l : {medicos, otros})
      for (int i = 0; i < l->count() && !listado; ++i) listado = l->item(i)->data(Qt::UserRole).toInt() == u;
    if (!listado) r << u;
  }
  return r;
}

}  // namespace

TfDocumentosPermisos::TfDocumentosPermisos(QWidget* parent) : QDialog(parent) {
  setObjectName("TfDocumentosPermisos");
  setWindowTitle(QStringLiteral("Permisos"));

  PnDocumento = new QWidget(this);
  PnDocumento->setObjectName("PnDocumento");
  LbDocumento = new QLabel(QStringLiteral("Documento : "), PnDocumento);
  LbDocumento->setObjectName("LbDocumento");
  MemoDescripcion = new QPlainTextEdit(PnDocumento);
  MemoDescripcion->setObjectName("MemoDescripcion");
  MemoDescripcion->setReadOnly(true);
  MemoDescripcion->setMaximumHeight(60);
  {
    auto* v = new QVBoxLayout(PnDocumento);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(LbDocumento);
    v->addWidget(new QLabel(QStringLiteral("Descripción :"), PnDocumento));
    v->addWidget(MemoDescripcion);
  }

  auto* grupo = new QGroupBox(QStringLiteral("Quien tiene permiso para ver este documento"), this);
  grupo->setObjectName("RgPermisos");
  RgPermisos = new QButtonGroup(this);
  auto* hg = new QHBoxLayout(grupo);
  // Each radio button's id is its caption index. The code looks buttons up by po option values, so
  // the order of the captions has to follow those values.
  const QStringList captions = TdmArchivos::CaptionsPermisos();
  for (int i = 0; i < captions.size(); ++i) {
    auto* rb = new QRadioButton(captions[i], grupo);
    rb->setObjectName(QStringLiteral("RbPermiso%1").arg(i));
    RgPermisos->addButton(rb, i);
    RbOpciones << rb;
    hg->addWidget(rb);
  }
  RbOpciones[0]->setChecked(true);

  auto lista = [this](const char* name, const QString& titulo, TklCheckListBox** clb, QToolButton** todos,
                      QToolButton** ninguno, const char* nTodos, const char* nNinguno) {
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(titulo, w));
    h->addStretch();
    *todos = MakeToolButton(w, nTodos, QStringLiteral("Todos"));
    (*todos)->setToolTip(QStringLiteral("Marcar todos"));
    *ninguno = MakeToolButton(w, nNinguno, QStringLiteral("Ninguno"));
    (*ninguno)->setToolTip(QStringLiteral("Desmarcar todos"));
    h->addWidget(*todos);
    h->addWidget(*ninguno);
    v->addLayout(h);
    *clb = new TklCheckListBox(w);
    (*clb)->setObjectName(name);
    v->addWidget(*clb);
    return w;
  };
  QWidget* izq = lista("ClbMedicos", QStringLiteral("Médicos"), &ClbMedicos, &SbTodosMedicos, &SbNingunoMedicos,
                       "SbTodosMedicos", "SbNingunoMedicos");
  QWidget* der = lista("ClbAdministrativos", QStringLiteral("Administrativos"), &ClbAdministrativos,
                       &SbTodosAdministrativos, &SbNingunoAdministrativos, "SbTodosAdministrativos",
                       "SbNingunoAdministrativos");
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar cambios"));

  auto* listas = new QHBoxLayout;
  listas->addWidget(izq, 1);  // the doctors' half
  listas->addWidget(der, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PnDocumento);
  lay->addWidget(grupo);
  lay->addLayout(listas, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  lay->addLayout(pie);
  resize(640, 460);

  // idClicked fires on user clicks but not on setChecked, so loading or normalising the option in
  // code does not go through SetOpcion.
  connect(RgPermisos, &QButtonGroup::idClicked, this, [this](int id) { SetOpcion(id); });
  connect(SbTodosMedicos, &QToolButton::clicked, this, [this] { ClbMedicos->CheckAll(); Cambiado(); });
  connect(SbNingunoMedicos, &QToolButton::clicked, this, [this] { ClbMedicos->CheckNone(); Cambiado(); });
  connect(SbTodosAdministrativos, &QToolButton::clicked, this, [this] { ClbAdministrativos->CheckAll(); Cambiado(); });
  connect(SbNingunoAdministrativos, &QToolButton::clicked, this,
          [this] { ClbAdministrativos->CheckNone(); Cambiado(); });
  connect(ClbMedicos, &TklCheckListBox::OnClickCheck, this, [this] { Cambiado(); });
  connect(ClbAdministrativos, &TklCheckListBox::OnClickCheck, this, [this] { Cambiado(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });

  // Users are loaded with every box checked. Applying poTodos without marking then disables the
  // lists and hides their buttons.
  CargaUsuarios();
  AplicaOpcion(poTodos, false);
}

TfDocumentosPermisos::~TfDocumentosPermisos() {
  // The position is saved only after a show, because it is loaded only in FormShow. Without this
  // check, a dialog that was never shown would overwrite the saved position with its default
  // geometry.
  if (mostrado_) TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
}

// Each user goes to the doctors or the administrative list according to medico, starts checked,
// and stores its id for every later lookup.
void TfDocumentosPermisos::CargaUsuarios() {
  for (const TdmArchivos::Usuario& u : TdmArchivos::UsuariosPermisos()) {
    TklCheckListBox* l = u.medico ? ClbMedicos : ClbAdministrativos;
    auto* it = new QListWidgetItem(u.nombre, l);
    it->setData(Qt::UserRole, u.id);
    l->SetChecked(l->count() - 1, true);
  }
}

// checkedId is -1 when no button is checked, and that case is clamped to option 0.
int TfDocumentosPermisos::Opcion() const { return std::max(0, RgPermisos->checkedId()); }

// QStringList::value returns an empty string for an index out of range.
QString TfDocumentosPermisos::OpcionCaption() const { return TdmArchivos::CaptionsPermisos().value(Opcion()); }

void TfDocumentosPermisos::Cambiado() {
  swModificado = true;
  BbGuardar->setEnabled(true);
}

void TfDocumentosPermisos::AplicaOpcion(int opcion, bool marcar) {
  const bool personal = opcion == poPersonalizar;
  for (TklCheckListBox* l : {ClbMedicos, ClbAdministrativos}) {
    l->setEnabled(personal);
    QPalette p = l->palette();
    p.setColor(QPalette::Base, personal ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    l->setPalette(p);
  }
  for (QToolButton* b : {SbTodosMedicos, SbNingunoMedicos, SbTodosAdministrativos, SbNingunoAdministrativos})
    b->setVisible(personal);
  if (!marcar || personal) return;
  auto set = [](TklCheckListBox* l, bool v) { v ? l->CheckAll() : l->CheckNone(); };
  set(ClbMedicos, opcion == poTodos || opcion == poMedicos);
  set(ClbAdministrativos, opcion == poTodos || opcion == poAdministrativos);
}

// A missing button is skipped. Switching to personalised mode alone is not counted as a change,
// because nothing differs until a box is toggled, and that toggle calls Cambiado.
void TfDocumentosPermisos::SetOpcion(int opcion) {
  if (auto* b = RgPermisos->button(opcion)) b->setChecked(true);
  AplicaOpcion(opcion, true);
  if (opcion != poPersonalizar) Cambiado();
}

// Users are collected only for the personalised option: ids of checked items from both lists, plus
// stored users shown in neither list when the stored option was also personalised. For example,
// stored {3, 8} with 3 and 5 listed and only 5 ticked gives {5, 8}.
TPermisos TfDocumentosPermisos::Elegidos() const {
  TPermisos p;
  p.Opcion = Opcion();
  if (p.Opcion == poPersonalizar) {
    for (const TklCheckListBox* l : {ClbMedicos, ClbAdministrativos})
      for (int i = 0; i < l->count(); ++i)
        if (l->Checked(i)) p.Usuarios << l->item(i)->data(Qt::UserRole).toInt();
    if (PermisosOldTipo == poPersonalizar) p.Usuarios << NoListados(PermisosOldUsuarios, ClbMedicos, ClbAdministrativos);
  }
  return p;
}

bool TfDocumentosPermisos::CargaPermisos(QString* error) {
  TPermisos p;
  // If reading fails, the dialog is left unchanged and the error is passed back.
  if (!TdmArchivos::LeePermisos(Documento.id, &p, error)) return false;
  PermisosOldTipo = p.Opcion;
  PermisosOldUsuarios = p.Usuarios;
  RgPermisos->button(p.Opcion)->setChecked(true);
  // The fixed options only clear the lists that must be empty and leave the others as they are.
  // poTodos falls to the default case.
  switch (p.Opcion) {
    case poNadie:
      ClbMedicos->CheckNone();
      ClbAdministrativos->CheckNone();
      break;
    case poAdministrativos: ClbMedicos->CheckNone(); break;
    case poMedicos: ClbAdministrativos->CheckNone(); break;
    case poPersonalizar:
      ClbMedicos->CheckNone();
      ClbAdministrativos->CheckNone();
      // Each stored user is searched in the doctors list first, and the loop stops at the first
      // list that holds the id. Ids in neither list stay only in PermisosOldUsuarios, where
      // Elegidos picks them up.
      for (int u : p.Usuarios)
        for (TklCheckListBox* l : {ClbMedicos, ClbAdministrativos}) {
          bool hallado = false;
          for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->data(Qt::UserRole).toInt() == u) {
              l->SetChecked(i, true);
              hallado = true;
            }
          if (hallado) break;
        }
      break;
    default: break;
  }
  // Called without marking so the personalised checks just set are not overwritten.
  AplicaOpcion(p.Opcion, false);
  return true;
}

bool TfDocumentosPermisos::GuardaPermisos(QString* error) {
  const TPermisos nuevos = Elegidos();
  bool escrito = false;
  // Gets both the new and the stored permissions plus a flag for the "MENU" situation. escrito
  // reports whether a write happened. PermisosNewUsuarios is updated only in that case, and only
  // for the personalised option.
  if (!TdmArchivos::GuardaPermisos(Documento, nuevos, TPermisos{PermisosOldTipo, PermisosOldUsuarios},
                                   Situacion == QLatin1String("MENU"), &escrito, error))
    return false;
  if (escrito && nuevos.Opcion == poPersonalizar) PermisosNewUsuarios = nuevos.Usuarios;
  return true;
}

void TfDocumentosPermisos::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfDocumentosPermisos::FormShow() {
  // The position is loaded on the first show only, so showing the dialog again keeps its current
  // geometry.
  if (!mostrado_) TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
  mostrado_ = true;
  // An unknown Situacion only warns; the dialog still goes on.
  if (Situacion != QLatin1String("NUEVO") && Situacion != QLatin1String("EDITAR") && Situacion != QLatin1String("MENU"))
    ShowMessage(QStringLiteral("La variable Situacion no está inicializada."), QString(), MsgIcon::None);
  // The document panel is hidden for "NUEVO".
  PnDocumento->setVisible(Situacion != QLatin1String("NUEVO"));
  LbDocumento->setText(QStringLiteral("Documento : ") + Documento.Archivo);
  MemoDescripcion->setPlainText(Documento.Descripcion);
  if (Situacion == QLatin1String("MENU")) {
    QString error;
    if (!CargaPermisos(&error)) MsgError(error);
  }
  // Re-syncs the lists to the option after any loading, then clears the modified state so the
  // dialog opens with saving disabled.
  AplicaOpcion(Opcion(), true);
  swModificado = false;
  BbGuardar->setEnabled(false);
}

void TfDocumentosPermisos::BbGuardarClick() {
  // A personalised choice is normalised before saving: when the checks match a fixed option
  // according to OpcionEquivalente, that option is selected instead. The step is skipped when the
  // stored custom permission holds users neither list shows, because only a personalised choice
  // carries them (see Elegidos).
  if (Opcion() == poPersonalizar &&
      (PermisosOldTipo != poPersonalizar || NoListados(PermisosOldUsuarios, ClbMedicos, ClbAdministrativos).isEmpty())) {
    const int igual = TdmArchivos::OpcionEquivalente(Marcas(ClbMedicos), Marcas(ClbAdministrativos));
    if (igual != poPersonalizar) {
      MsgInfo(QStringLiteral("Su selección coincide con la opción \"%1\". Se guardará esa opción.")
                  .arg(TdmArchivos::CaptionsPermisos().value(igual)));
      // Set without marking because the lists already match the option.
      RgPermisos->button(igual)->setChecked(true);
      AplicaOpcion(igual, false);
    }
  }
  // Only "MENU" writes; the other situations accept and leave storing to the caller. If the write
  // fails, the dialog stays open.
  if (Situacion == QLatin1String("MENU")) {
    QString error;
    if (!GuardaPermisos(&error)) {
      MsgError(error);
      return;
    }
  }
  accept();
}
