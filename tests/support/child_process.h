// A second process running part of this test program: natively a forked
// child that runs a function, on Windows this program started again with
// its work in an environment variable, which its main hands to
// RunChildOrTests. Natively also what gives the programs tests start the
// usual signal dispositions.
#ifndef TRLOG_TESTS_CHILD_PROCESS_H
#define TRLOG_TESTS_CHILD_PROCESS_H

#include <string>

#ifndef _WIN32
#include <spawn.h>
#endif

namespace test {

class ChildProcess {
 public:
  // Starts body(argument) in another process. On Windows the process is
  // this program again, with variable set to argument.
  ChildProcess(const char* variable, const std::string& argument,
               int (*body)(const std::string& argument));
  // Waits for the child when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const;
  bool Running();
  // The child's exit status; a child still running after about a minute is
  // ended and gives -1.
  int Wait();

 private:
  long long process_ = -1;  // the process id or handle
  bool finished_ = false;
  int exit_code_ = -1;
};

// The main of a program that starts children: body(the variable's value)
// when this process is such a child, else every test.
int RunChildOrTests(int argc, char** argv, const char* variable,
                    int (*body)(const std::string& argument));

// Pauses for about this many milliseconds.
void Pause(int milliseconds = 1);

#ifndef _WIN32
// Gives the calling process, a forked child about to run a program, the
// usual signal dispositions: every signal at its default action and none
// blocked, whatever this test program was started with (a shell's
// background job ignores SIGINT and SIGQUIT, nohup SIGHUP too).
void UseDefaultSignals();

// The same for a program started with posix_spawn.
class SpawnAttributes {
 public:
  SpawnAttributes();
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Runs command with /bin/sh -c, with the usual signal dispositions, and
// returns its exit status (-1 when it could not run or did not exit);
// *output, when given, gets what it wrote to standard output.
int RunShell(const std::string& command, std::string* output = nullptr);
#endif

}  // namespace test

#endif  // TRLOG_TESTS_CHILD_PROCESS_H
