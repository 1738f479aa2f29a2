#pragma once
// Sends e-mail through the practice's SMTP server: a plain message, or an HTML template with its
// inline pictures. Create, set the fields, (HtmlPrepare + HtmlReplace), EnviarFull, read Log.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TklEmail {
 public:
  TklEmail();
  ~TklEmail();
  TklEmail(const TklEmail&) = delete;
  TklEmail& operator=(const TklEmail&) = delete;

  // Raised for every dialogue line and every picture found in a template.
  std::function<void(TklEmail* sender, const QString& text)> OnLogEvent;

  QString Host, UserName, Password, FromName, Subject, FromEmail;
  int Port = 25;
  QStringList Body, DestEmail, DestNombre, CopiaOculta, Adjuntos, Log;
  bool SSL = false;
  int TLS = 0;  // with SSL: 0 secure from the first byte, else STARTTLS (TLS 1.2 at least)
  QString FicheroHtml;
  QStringList HtmlCode, HtmlImagenes;

  QString HtmlPrepare();  // "" or "No existe el fichero " + path
  bool HtmlReplace(const QString& antes, const QString& despues);
  QStringList EmailContent() const { return FicheroHtml.isEmpty() ? Body : HtmlCode; }
  bool EnviarPre();   // builds the message (false when an attachment cannot be read) and connects
  bool Enviar();      // sends it; the recipients are emptied afterwards
  bool EnviarPost();  // disconnects
  bool EnviarFull();
  // Builds the message and sends it on the connection left open by the previous one, opening one
  // when there is none; after a failure the connection is closed, so the next message opens a new
  // one. EnviarPost closes it at the end. Log holds this message's lines.
  bool EnviarEnSesion();
  QString LastError() const { return merror; }

  // Header texts: CR and LF removed; RFC 2047 when not plain ASCII.
  static QString LimpiaLinea(const QString& s);
  static QByteArray CabeceraTexto(const QString& s);
  static QByteArray Destinatario(const QString& nombre, const QString& email);

 private:
  struct TCurl;
  std::unique_ptr<TCurl> c_;
  QString merror;
  bool conectado_ = false;
  void AddLog(const QString& line, bool raise = true);
  void FlushDialogue();
  void Configura();
  void Desconecta();
  bool BuildMessage();
};
