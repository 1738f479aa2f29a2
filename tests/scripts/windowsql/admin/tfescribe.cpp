// A window with SQL: the check names each line that holds some and none of the others.
void TfEscribe::Guardar(db::Query& q) {
  OpenQuery(q, "select id from medicos where nombre='update'");
  q.SetSql("INSERT into medicos (id) values (?)");
  q.SetSql(QStringLiteral("update medicos set activo='N'"));
  q.SetSql(R"(delete from medicos)");
  q.SetSql("Drop table x");
  MsgInfo("Se ha creado la agenda");
}

void TfEscribe::Cerrar(db::DataSet& ds) {
  ds.Post();
  Tdm->Ibt.CommitRetaining();
  Guarded(CommitDocs);
  ExecMain("select id from medicos");
  // Nothing else here is posted: ds.Post() in a comment is no call.
  TotalPost->setText(ds.FieldByName("TOTAL").AsString());
  Tdm->IbtDoc.Rollback();
  q.SetSql("execute procedure x");
}
