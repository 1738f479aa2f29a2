/*
 * Gives TfAlerItem2 this editor's object name; its saves go through GuardaEpicutanea.
 */
#include "diagnosis/tfalerepicutaneas2.h"

TfAlerEpicutaneas2::TfAlerEpicutaneas2(Tdmaler& dm, const aler::Item& p, QWidget* parent)
    : TfAlerItem2(dm, p, "fAlerEpicutaneas2", parent) {}
