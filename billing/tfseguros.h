/*
 * Declares the insurer list window, which owns its TdmSeguros module and reloads by calling
 * dm.Cargar, and the four-tab insurer editor dialog, which works on a TdmSeguros passed to it by
 * reference rather than a copy of its own.
 */
#pragma once
#include <QDialog>

#include "billing/tdmseguros.h"
#include "billing/tflistamaestro.h"

class QFrame;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TklDBLookupCombo;
class TklDBRichEdit;

// "Seguros".
class TfSeguros : public TfListaMaestro {
  Q_OBJECT
 public:
  explicit TfSeguros(QWidget* parent = nullptr);
  TdmSeguros dm;
  void Nuevo() override;
  void Editar() override;
  void Borrar() override;
  void Cargar() override { dm.Cargar(); }

 protected:
  void TrasEditor() override;
};

// The insurer editor: "Datos", "Observaciones", "Documentos" and "Agenda".
class TfSeguros2 : public QDialog {
  Q_OBJECT
 public:
  TfSeguros2(TdmSeguros& dm, QWidget* parent);
  QTabWidget* PageControl1;
  QWidget *TsDatos, *TsObservaciones, *TsDocumentos, *TsAgenda;
  TklDBLookupCombo* DbCbFormap;
  TklDBRichEdit* DbRichObs;
  QFrame* PnColor;
  QPushButton *BbRestablecer, *BbGuardar, *BbSalir;
  QSpinBox* EdDias;
  MarcoDocumentos* FrDocumentos = nullptr;
  void BbGuardarClick();
  void PonerColor(int color);  // 0: the default colour
  void PintaColor();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // Held by reference, so the TdmSeguros given to the constructor must outlive the dialog.
  TdmSeguros& dm_;
  int idDocumentos_ = -1;
};
