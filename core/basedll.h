#pragma once

extern const char* const MemoGdb;
extern const char* const MemoGdbDoc;
extern const char* const MemoGdbLog;
// The change trail of PACIENTES (also inside MemoGdb), for the upgrade of older databases.
extern const char* const MemoPacientesCambios;
