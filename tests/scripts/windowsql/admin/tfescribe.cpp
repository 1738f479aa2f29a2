// A window that writes: the check names each writing line and none of the others.
void TfEscribe::Guardar(db::Query& q) {
  ExecSql(q, "select id from medicos where nombre='update'");
  ExecSql(q, "INSERT into medicos (id) values (?)", {1});
  ExecSql(q, QStringLiteral("update medicos set activo='N'"));
  q.SetSql(R"(delete from medicos)");
  ExecSql(q, "Drop table x");
  MsgInfo("Se ha creado la agenda");
}
