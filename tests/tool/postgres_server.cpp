// The tests' own PostgreSQL server: a cluster in a temporary directory,
// made and started as the postgres user, reached on a Unix socket there.
#include "postgres_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

extern char** environ;

namespace pgtest {

const char kPassword[] = "trc-test-password";

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Bin(const char* program) {
  return std::string(TRC_PG_BINDIR) + "/" + program;
}

int Spawn(const std::vector<std::string>& args, const std::string& out,
          const std::string& err) {
  std::vector<char*> argv;
  for (const std::string& argument : args) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The usual dispositions, also when the tests run under nohup.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes,
                                  argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed ? -1 : pid;
}

int WaitFor(int pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Program::Program(const std::vector<std::string>& args, const std::string& out,
                 const std::string& err)
    : pid_(Spawn(args, out, err)) {}

Program::~Program() { Wait(); }

int Program::Wait() {
  if (pid_ >= 0) {
    status_ = WaitFor(pid_);
    pid_ = -1;
  }
  return status_;
}

Server::Server() {
  char name[] = "/tmp/trc-postgres-XXXXXX";
  if (mkdtemp(name) == nullptr) return;
  directory_ = name;
  const bool root = geteuid() == 0;
  if (root) {
    const passwd* postgres = getpwnam("postgres");
    if (postgres == nullptr ||
        chown(name, postgres->pw_uid, postgres->pw_gid) != 0) {
      return;
    }
  }
  std::FILE* password = std::fopen((directory_ + "/password").c_str(), "w");
  if (password == nullptr) return;
  std::fputs(kPassword, password);
  std::fclose(password);
  if (root) {
    const passwd* postgres = getpwnam("postgres");
    if (chown((directory_ + "/password").c_str(), postgres->pw_uid,
              postgres->pw_gid) != 0) {
      return;
    }
  }
  // Every role's password, for libpq in this program and in the trc it
  // starts: readable by its owner only, as libpq demands.
  const std::string pgpass = directory_ + ".pgpass";
  std::FILE* file = std::fopen(pgpass.c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "*:*:*:*:%s\n", kPassword);
  std::fclose(file);
  chmod(pgpass.c_str(), 0600);
  setenv("PGPASSFILE", pgpass.c_str(), 1);
  // Nothing of the machine's own settings reaches the tests' connections.
  unsetenv("PGSERVICE");
  unsetenv("PGHOST");
  unsetenv("PGDATABASE");
  unsetenv("PGUSER");
  ok_ = RunAsPostgres({Bin("initdb"), "-D", directory_ + "/data", "-U",
                       "postgres", "--auth=scram-sha-256",
                       "--pwfile=" + directory_ + "/password", "-E", "UTF8",
                       "--locale=C.UTF-8", "-N"}) &&
        Start();
}

Server::~Server() {
  if (directory_.empty()) return;
  RunAsPostgres({Bin("pg_ctl"), "-D", directory_ + "/data", "-m", "immediate",
                 "-w", "stop"});
  std::system(("rm -rf '" + directory_ + "' '" + directory_ + ".pgpass' '" +
               directory_ + ".log'")
                  .c_str());
}

bool Server::RunAsPostgres(const std::vector<std::string>& args) {
  std::vector<std::string> all;
  if (geteuid() == 0) all = {"runuser", "-u", "postgres", "--"};
  all.insert(all.end(), args.begin(), args.end());
  const std::string log = directory_ + ".log";
  return WaitFor(Spawn(all, log, log)) == 0;
}

std::string Server::log() const {
  return ReadAll(directory_ + ".log") + ReadAll(directory_ + "/server.log");
}

bool Server::Start() {
  return RunAsPostgres({Bin("pg_ctl"), "-D", directory_ + "/data", "-l",
                        directory_ + "/server.log", "-w", "-o",
                        "-c listen_addresses='' -k " + directory_ +
                            " -c fsync=off -c max_connections=60",
                        "start"});
}

bool Server::StopNow() {
  return RunAsPostgres({Bin("pg_ctl"), "-D", directory_ + "/data", "-m",
                        "immediate", "-w", "stop"});
}

std::string Server::Connection(const std::string& database,
                               const std::string& role) const {
  return "host=" + directory_ + " dbname=" + database + " user=" + role;
}

namespace {

struct Finish {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};

}  // namespace

std::string Server::Execute(const std::string& sql,
                            const std::string& database,
                            const std::string& role) const {
  std::unique_ptr<PGconn, Finish> connection(
      PQconnectdb(Connection(database, role).c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    return PQerrorMessage(connection.get());
  }
  PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(connection.get(), sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  std::string message = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                            ? ""
                            : PQresultErrorMessage(result);
  PQclear(result);
  return message;
}

std::string Server::Value(const std::string& sql, const std::string& database,
                          const std::string& role) const {
  std::unique_ptr<PGconn, Finish> connection(
      PQconnectdb(Connection(database, role).c_str()));
  PGresult* result = PQexec(connection.get(), sql.c_str());
  std::string value = PQresultStatus(result) == PGRES_TUPLES_OK &&
                              PQntuples(result) > 0
                          ? PQgetvalue(result, 0, 0)
                          : "";
  PQclear(result);
  return value;
}

Server& TheServer() {
  static Server server;
  return server;
}

}  // namespace pgtest
