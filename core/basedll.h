#pragma once

// The DDL of the three databases: statements separated by lines of dashes.
const char* MemoGdb();
const char* MemoGdbDoc();
const char* MemoGdbLog();
// The change trail of PACIENTES (also the end of MemoGdb), for the upgrade of older databases.
const char* MemoPacientesCambios();
// One row for each transaction that changed CIEDIA (also the end of MemoGdb): what a copy of the
// catalogue compares to know it is still current.
const char* MemoCiediaCambios();
