#pragma once
// Master rows every database receives: the Spanish VAT history and the standard allergy tests.
#include <QDate>

struct IvaSeedRow {
  int id, codigo;
  QDate ini, fin;  // 30/12/1899 = open
  int iva;
};
struct PrickGroupSeedRow {
  int id;
  const char* nombre;
};
struct PrickTestSeedRow {
  int id, grupo, orden;
  const char* nombre;
};

extern const IvaSeedRow kIvaSeed[16];
extern const PrickGroupSeedRow kPrickGroupSeed[5];
extern const PrickTestSeedRow kPrickTestSeed[21];
extern const char* const kPatchTestSeed[31];  // ID = ORDEN = index + 1
