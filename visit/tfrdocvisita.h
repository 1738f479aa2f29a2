#pragma once
// The visit window's documents tab: the document frame with the visit as its owner ("VIS", the
// visit's history number and id). Files and scans need a stored visit; a locked document is deleted
// only by the administrator, and each deletion is logged as 29.
#include <QStringList>
#include <QWidget>
#include <functional>

class MarcoDocumentos;

class TfrDocVisita : public QWidget {
  Q_OBJECT
 public:
  explicit TfrDocVisita(QWidget* parent = nullptr);

  MarcoDocumentos* FrArchivos;  // the patient door's document frame
  // The visit shown (0 while none is stored) and its history number.
  std::function<int()> IdVisita, Historia;
  // The journal must reload: an add, a scan or a delete finished.
  std::function<void()> RecargaDiario;

  // The tab shown: loads the documents when the visit is not the one last loaded.
  void Muestra();
  void AnadirArchivo(const QStringList& files);
  void AnadirEscaner();
  void EliminaDocumento();
  // Stores a file as a document of the visit; the tab reloads when shown next.
  bool GuardaDocumento(const QString& archivo, const QString& descripcion);

 private:
  bool HayVisita();
  void Recarga();
  int cargada_ = -1;
};
