// A data module writes: not looked at.
void TdmEscribe::Guardar() {
  ExecMain("insert into medicos (id) values (1)");
  Tdm->Ibt.Commit();
}
