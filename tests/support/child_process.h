// A second process running part of this test program: natively a forked
// child that runs a function, on Windows this program started again to run
// one test, which finds its work in an environment variable.
#ifndef TRLOG_TESTS_CHILD_PROCESS_H
#define TRLOG_TESTS_CHILD_PROCESS_H

#include <string>

namespace test {

class ChildProcess {
 public:
  // Starts body(argument) in another process. On Windows the process is
  // this program running only test_name, with variable set to argument;
  // that test passes argument on to body.
  ChildProcess(const char* test_name, const char* variable,
               const std::string& argument,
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

// Pauses for about this many milliseconds.
void Pause(int milliseconds = 1);

}  // namespace test

#endif  // TRLOG_TESTS_CHILD_PROCESS_H
