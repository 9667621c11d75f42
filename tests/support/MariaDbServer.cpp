// Starting a private mariadbd for tests.
#include "support/MariaDbServer.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/Ports.h"
#include "support/RunProgram.h"

namespace testsupport {

namespace {

// The name is pasted unquoted into CREATE DATABASE, so only ASCII letters, digits and underscores
// pass: "erp" passes, while "my-db" and "" do not.
bool IsIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// An installed, never started data folder, made once per build tree and copied for each server
// (installing takes seconds; copying a few milliseconds).
std::filesystem::path TemplateDataFolder(bool root) {
  // An existing cached folder is returned whatever `root` is; the flag matters only for the
  // install that creates the folder.
  auto cache = std::filesystem::path(ATTESTBUD_BINARY_DIR) / "test-cache";
  auto folder = cache / "mariadb-data";
  if (std::filesystem::exists(folder)) return folder;
  std::filesystem::create_directories(cache);
  // Installed beside and renamed into place, so that concurrent test programs never see half.
  auto work = std::filesystem::path(MakeTempDir((cache / "mariadb-install").string()));
  auto log = work / "install.log";
  std::vector<std::string> install = {"mariadb-install-db", "--no-defaults",
                                      "--datadir=" + (work / "data").string(),
                                      "--auth-root-authentication-method=normal", "--skip-test-db"};
  // --user is only for a server run by root; others run as themselves.
  if (root) install.push_back("--user=root");
  if (RunProgram(install, log) != 0) {
    std::string text = ReadWholeFile(log);
    std::filesystem::remove_all(work);
    throw std::runtime_error("mariadb-install-db failed: " + text);
  }
  // When another program renamed its copy into place first, rename fails into `raced` and the
  // folder already there is used.
  std::error_code raced;
  std::filesystem::rename(work / "data", folder, raced);
  std::filesystem::remove_all(work);
  return folder;
}

}  // namespace

std::string MariaDbServer::DriverLibrary() {
  return BROVAKTARE_MARIADB_DRIVER;
}

MariaDbServer::MariaDbServer() {
  folder_ = MakeTempDir("mariadb");
  socket_ = folder_ / "mysqld.sock";
  log_ = folder_ / "mariadb.log";
  auto data = folder_ / "data";
  bool root = geteuid() == 0;
  // Each server runs on its own copy, so the cached template is never started or changed.
  std::filesystem::copy(TemplateDataFolder(root), data, std::filesystem::copy_options::recursive);

  port_ = FreePort();
  std::vector<std::string> run = {"/usr/sbin/mariadbd",
                                  "--no-defaults",
                                  "--datadir=" + data.string(),
                                  "--socket=" + socket_.string(),
                                  "--port=" + std::to_string(port_),
                                  "--bind-address=127.0.0.1",
                                  "--skip-name-resolve",
                                  "--pid-file=" + (folder_ / "mariadb.pid").string()};
  if (root) run.push_back("--user=root");
  process_ = std::make_unique<SpawnedProcess>(run, log_);
  // Waits up to 30 seconds for the port and then checks that the process still runs. The
  // constructor throws here, so the destructor will not run, and the cleanup has to happen first.
  if (!WaitForPort(port_, 30000) || !process_->Running()) {
    std::string log = ReadWholeFile(log_);
    process_->Stop();
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("mariadbd did not start: " + log);
  }
}

MariaDbServer::~MariaDbServer() {
  process_->Stop(10000);
  std::error_code ignored;
  // The error_code overload stops a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

void MariaDbServer::Execute(const std::string& sql, const std::string& database) const {
  // Goes through the Unix socket as root. RunProgram appends the client's output to the server
  // log, so the exception carries the whole log.
  std::vector<std::string> argv = {"mariadb", "--no-defaults", "--socket=" + socket_.string(),
                                   "--user=root", "--execute=" + sql};
  // A non-empty name is passed as the client's default database.
  if (!database.empty()) argv.push_back(database);
  if (RunProgram(argv, log_) != 0)
    throw std::runtime_error("mariadb failed on: " + sql + "\n" + ReadWholeFile(log_));
}

std::string MariaDbServer::CreateDatabase(const std::string& name) const {
  if (!IsIdentifier(name)) throw std::invalid_argument("not a database name: " + name);
  Execute("CREATE DATABASE IF NOT EXISTS " + name + " CHARACTER SET utf8mb4");
  return ConnectionString(name);
}

std::string MariaDbServer::ConnectionString(const std::string& database) const {
  // PWD is empty because root has no password, and INITSTMT sets sql_mode ANSI for each session
  // the driver opens.
  return "DRIVER={" + DriverLibrary() + "};SERVER=127.0.0.1;PORT=" + std::to_string(port_) +
         ";DATABASE=" + database + ";UID=root;PWD=;CHARSET=utf8mb4;" +
         "INITSTMT={SET SESSION sql_mode='ANSI'}";
}

}  // namespace testsupport
