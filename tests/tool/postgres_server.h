// A throwaway PostgreSQL server of a test program's own: initdb and pg_ctl
// run as the postgres user (through runuser when the tests run as root),
// listening only on a Unix socket in a temporary directory, with password
// authentication; the password lives in a password file that PGPASSFILE
// names for every program the test starts. Also what the tests start
// beside it, with the usual signal dispositions.
#ifndef TRLOG_TESTS_TOOL_POSTGRES_SERVER_H
#define TRLOG_TESTS_TOOL_POSTGRES_SERVER_H

#include <string>
#include <vector>

namespace pgtest {

// The password of every role the tests make.
extern const char kPassword[];

class Server {
 public:
  // Makes the cluster and starts it; ok() tells whether that worked, and
  // log() why not.
  Server();
  // Stops the server and removes its directory.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool ok() const { return ok_; }
  std::string log() const;

  // A connection string of role to database.
  std::string Connection(const std::string& database,
                         const std::string& role = "postgres") const;
  // Runs sql (statements separated by ';') on database as role; empty
  // when it worked, else the server's message.
  std::string Execute(const std::string& sql, const std::string& database,
                      const std::string& role = "postgres") const;
  // The first column of the first row of a query, "" when there is none.
  std::string Value(const std::string& sql, const std::string& database,
                    const std::string& role = "postgres") const;

  // Stops the server at once (as a crash would) and starts it again.
  bool StopNow();
  bool Start();

 private:
  bool RunAsPostgres(const std::vector<std::string>& args);

  std::string directory_;
  bool ok_ = false;
};

// The server of this test program, started at its first use.
Server& TheServer();

// A program started with the usual signal dispositions, its standard
// output and error going to files.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::string& out,
          const std::string& err);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // Its exit status; -1 when it ended otherwise, or never started.
  int Wait();

 private:
  int pid_ = -1;
  int status_ = -1;
};

}  // namespace pgtest

#endif  // TRLOG_TESTS_TOOL_POSTGRES_SERVER_H
