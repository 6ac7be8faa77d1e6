// The command line of a subcommand: its options, each with or without a
// value ("--name value" or "--name=value"), and its operands.
#ifndef TRC_ARGUMENTS_H
#define TRC_ARGUMENTS_H

#include <map>
#include <string>
#include <vector>

namespace trc {

struct KnownOption {
  const char* name;  // with its leading "--"
  bool takes_value;
  const char* short_name = nullptr;  // "-s", the same option
};

struct Arguments {
  // name -> every value given, in order ("" for an option without value)
  std::map<std::string, std::vector<std::string>> options;
  std::vector<std::string> operands;
  bool help = false;  // -h or --help was given

  bool Has(const char* name) const { return options.count(name) != 0; }
  // The value given last.
  std::string Value(const char* name, const char* fallback = "") const;
  std::vector<std::string> Values(const char* name) const;
};

// Where the options of a command line end.
enum class OptionsEnd {
  kAtDoubleDash,     // only at "--": options and operands mix
  kAtFirstOperand,   // also at the first operand, which starts a command
                     // line of its own (trc record's COMMAND [ARGS])
};

// Parses argv[1..argc) of the subcommand argv[0]. "--" ends the options;
// "-" alone is an operand (standard input). Returns false with a one-line
// *error for an unknown option or a missing value.
bool ParseArguments(int argc, char** argv,
                    const std::vector<KnownOption>& known,
                    Arguments* arguments, std::string* error,
                    OptionsEnd end = OptionsEnd::kAtDoubleDash);

// The start of a subcommand: parses its options and prints help on
// -h/--help. Returns false with the exit status in *status when the
// command ends here.
bool StartCommand(int argc, char** argv, const char* command,
                  const char* help, const std::vector<KnownOption>& known,
                  Arguments* arguments, int* status);

// The start of a subcommand that takes one recording FILE: StartCommand,
// and exactly one operand.
// Returns false with the exit status in *status when the command ends here.
bool StartFileCommand(int argc, char** argv, const char* command,
                      const char* help,
                      const std::vector<KnownOption>& known,
                      Arguments* arguments, int* status);

// Prints "trc CMD: what" and a pointer to the command's help on one line
// to standard error; returns the exit status of wrong usage, 2.
int UsageError(const char* command, const std::string& what);

// Prints "trc CMD: what" to standard error; returns status.
int Fail(const char* command, const std::string& what, int status);

// Reads a number: a decimal, with a fraction when fractional is set. False
// when the text is none, not above minimum (or below it, when
// minimum_allowed), or above maximum.
bool ParseNumber(const std::string& text, bool fractional, double minimum,
                 bool minimum_allowed, double maximum, double* value);

}  // namespace trc

#endif  // TRC_ARGUMENTS_H
