#pragma once
// A Firebird server of the test process's own, as a practice with several workstations runs one: the
// packaged server started as a plain process on a free port of 127.0.0.1, with a folder of its own
// (configuration, security database with the administrator password the program uses by default,
// lock files). Started on first use, killed when the test process ends.
#include <gtest/gtest.h>

#include <QString>
#include <memory>

class QTemporaryDir;

class TestFbServer {
 public:
  // The server of this process, started when it is not running; check Running().
  static TestFbServer& Get();
  bool Running() const { return pid_ > 0; }
  int Port() const { return port_; }
  // What goes before a file path: "127.0.0.1/<port>:" (a machine may have no hosts file naming localhost).
  QString Prefix() const { return QStringLiteral("127.0.0.1/%1:").arg(port_); }
  // Ends it at once, as a crash or a pulled cable would: attachments are lost, nothing is flushed.
  void Kill();
  // Starts it again on the same port; false with the reason in error.
  bool Start(QString* error = nullptr);
  ~TestFbServer();

 private:
  TestFbServer();
  std::unique_ptr<QTemporaryDir> dir_;
  int port_ = 0;
  int pid_ = -1;
};

// Builds the server's security database (administrator SYSDBA, password "masterkey") in folder;
// the test run's templates hold one that every server copies.
bool MakeSecurityDatabase(const QString& folder, QString* error = nullptr);

// Where the databases of the program folders a test makes are opened.
enum class Conexion { Embebida, Servidor };

// While alive, every TestProgramFolder made names its databases in clinora.ini through the test
// server ("127.0.0.1/<port>:/tmp/.../clinora.db"), as a workstation of a practice does.
class ServedDatabases {
 public:
  explicit ServedDatabases(bool on = true);
  ~ServedDatabases();
  static bool Active();

 private:
  bool old_;
};

// Value-parameterised tests run once with the embedded engine and once through the server:
//   class X : public PorConexion {};  TEST_P(X, ...) { TestApp app; ... }  KL_CONEXIONES(X);
// or, over a fixture of their own, class X : public ConConexion<Fixture> {};
// Made before the fixture, so that fixtures which make their program folder as they are built
// already get the connection of the test's parameter.
class ConexionPrimero {
 protected:
  ConexionPrimero();
  std::unique_ptr<ServedDatabases> served_;
};
template <class Base>
class ConConexion : public ConexionPrimero, public Base, public ::testing::WithParamInterface<Conexion> {};
using PorConexion = ConConexion<::testing::Test>;
std::string NombreConexion(const ::testing::TestParamInfo<Conexion>& info);
#define KL_CONEXIONES(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(Conexion::Embebida, Conexion::Servidor), NombreConexion)
