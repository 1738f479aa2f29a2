/*
 * Holds the constant rows that SeedNewDatabase inserts: a VAT rate history per code with validity
 * ranges, five prick-test groups with their 21 tests, and the patch-test names. kOpen marks an
 * unbounded start or end of a range. D takes day, month and year in that order, so the tables read
 * like written dates.
 */
#include "core/seeddata.h"

namespace {
const QDate kOpen(1899, 12, 30);
// Reorders the arguments into QDate's year, month, day constructor.
QDate D(int d, int m, int y) { return QDate(y, m, d); }
}  // namespace

// Row 0 has kOpen at both ends. Within each other code, the first row starts at kOpen, the last
// row ends at it, and each range begins the day after the previous one ends. For example, under
// code 1 the date 15 March 1993 falls in row 4 (1 August 1992 to 31 December 1994), rate 15.
const IvaSeedRow kIvaSeed[16] = {
    {0, 0, kOpen, kOpen, 0},
    {1, 1, kOpen, D(31, 12, 1985), 0},
    {2, 1, D(1, 1, 1986), D(31, 12, 1991), 12},
    {3, 1, D(1, 1, 1992), D(31, 7, 1992), 13},
    {4, 1, D(1, 8, 1992), D(31, 12, 1994), 15},
    {5, 1, D(1, 1, 1995), D(30, 6, 2010), 16},
    {6, 1, D(1, 7, 2010), D(31, 8, 2012), 18},
    {7, 1, D(1, 9, 2012), kOpen, 21},
    {8, 2, kOpen, D(31, 12, 1985), 0},
    {9, 2, D(1, 1, 1986), D(31, 12, 1994), 6},
    {10, 2, D(1, 1, 1995), D(30, 6, 2010), 7},
    {11, 2, D(1, 7, 2010), D(31, 8, 2012), 8},
    {12, 2, D(1, 9, 2012), kOpen, 10},
    {13, 3, kOpen, D(31, 12, 1992), 0},
    {14, 3, D(1, 1, 1993), D(31, 12, 1994), 3},
    {15, 3, D(1, 1, 1995), kOpen, 4},
};

const PrickGroupSeedRow kPrickGroupSeed[5] = {
    {1, "ÁCAROS DOMÉSTICOS"}, {2, "EPITELIOS DE ANIMALES"}, {3, "PÓLENES"}, {4, "ESPORAS DE HONGOS"}, {5, "CONTROLES"},
};

// Each row is id, group, orden and name. The group numbers are ids of kPrickGroupSeed, and orden
// restarts at 1 within each group.
const PrickTestSeedRow kPrickTestSeed[21] = {
    {1, 1, 1, "Dermatophagoides pteronyssinus"},
    {2, 1, 2, "Dermatophagoides farinae"},
    {3, 1, 3, "Lepidoglyphus"},
    {4, 2, 1, "Epitelio de perro"},
    {5, 2, 2, "Epitelio de gato"},
    {6, 3, 1, "Pólenes grupo Gramineas Salvajes"},
    {7, 3, 2, "Cynodon dactylon"},
    {8, 3, 3, "Olea Europea"},
    {9, 3, 4, "Cupresus arizónica"},
    {10, 3, 5, "Plátano de sombra"},
    {11, 3, 6, "Pinus sp."},
    {12, 3, 7, "Polen Parietaria"},
    {13, 3, 8, "Polen Artemisa"},
    {14, 3, 9, "Polen Plantago"},
    {15, 3, 10, "Polen Chenoppodium"},
    {16, 3, 11, "Polen Salsola kali"},
    {17, 4, 1, "Espora Alternaria (Alt a 1)"},
    {18, 4, 2, "Espora Asperguillus"},
    {19, 4, 3, "Espora Cladosporium"},
    {20, 5, 1, "Histamina (10mg/ml)"},
    {21, 5, 2, "NaCl"},
};

const char* const kPatchTestSeed[31] = {
    "Alcoholes de Lana", "Balsamo del Peru", "Cainas mix", "Carbas mix", "Cobalto Cloruro 1%", "Colofonia 20%",
    "Dicromato potasico 0.5%", "Epoxi resina 1%", "Etilendiamina 1%", "Fragancias mix", "Kathon CG 100 ppm",
    "Mercapto mix 2%", "Mercaptobenzotiazol 2%", "Mercurio 0.5%", "Neomicina sulfato 20%", "Niquel sulfato 2.5%",
    "P.T.B.P Formol 1%", "Parabenos 15%", "p-Fenilenodiamina 1%", "PPD mix 0.6%", "Quaternium 15 1%",
    "Quinoleinas mix 6%", "Thiomersal 0.1%", "Tiuram mix 1%", "Formaldehido 1%", "Control negativo",
    "Quinoleinas mix 6%", "Thiomersal 0.1%", "Tiuram mix 1%", "Formaldehido 1%", "Control negativo",
};
