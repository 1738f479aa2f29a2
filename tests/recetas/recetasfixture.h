#pragma once
// The prescription windows' common start: doctor 7 "DR. LUNA" logged in, doctor 8 "DRA. SOL", and
// the patient 100 "RUIZ ANA" (born 1980, DNI "123X") with visit 1234.
#include <gtest/gtest.h>

#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "testenv.h"

struct ConMedico : ::testing::Test {
  TestApp app{7};
  MessageRecorder mensajes;
  void SetUp() override {
    app.AddUser(7, "DR. LUNA", "x");
    app.AddUser(8, "DRA. SOL", "x");
    app.AddOwner(100, 1234);
    app.Exec("update pacientes set appnom='RUIZ ANA', dni='123X', fnaci='1980-02-01' where historia=100");
    klConfig->Usuario.Id = 7;
    klConfig->Usuario.Nombre = "DR. LUNA";
    klConfig->Usuario.MedicoSw = true;
  }
};
