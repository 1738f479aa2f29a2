/*
 * Each accessor returns one door that lives for the whole program and starts empty on first call.
 */
#include "core/doors.h"

VisitDoor& Visits() {
  static VisitDoor door;
  return door;
}

PatientDoor& Patients() {
  static PatientDoor door;
  return door;
}

TextKeysDoor& TextKeys() {
  static TextKeysDoor door;
  return door;
}

PrescriptionDoor& Prescriptions() {
  static PrescriptionDoor door;
  return door;
}
