#pragma once

// The DDL of the three databases: statements separated by lines of dashes.
const char* MemoGdb();
const char* MemoGdbDoc();
const char* MemoGdbLog();
// The change trail of PACIENTES (also the end of MemoGdb), for the upgrade of older databases.
const char* MemoPacientesCambios();
