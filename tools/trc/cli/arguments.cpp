#include "cli/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/file_jobs.h"

namespace trc {

std::string Arguments::Value(const char* name, const char* fallback) const {
  auto found = options.find(name);
  return found != options.end() ? found->second.back() : fallback;
}

std::vector<std::string> Arguments::Values(const char* name) const {
  auto found = options.find(name);
  return found != options.end() ? found->second : std::vector<std::string>();
}

bool ParseArguments(int argc, char** argv,
                    const std::vector<KnownOption>& known,
                    Arguments* arguments, std::string* error,
                    OptionsEnd end) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string item = argv[i];
    if (options_end || item.size() < 2 || item[0] != '-') {
      arguments->operands.push_back(item);
      if (end == OptionsEnd::kAtFirstOperand) options_end = true;
      continue;
    }
    if (item == "--") {
      options_end = true;
      continue;
    }
    if (item == "-h" || item == "--help") {
      arguments->help = true;
      continue;
    }
    std::string name = item;
    std::string value;
    bool inline_value = false;
    std::size_t equals = item.find('=');
    if (item.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = item.substr(0, equals);
      value = item.substr(equals + 1);
      inline_value = true;
    }
    const KnownOption* option = nullptr;
    for (const KnownOption& candidate : known) {
      if (name == candidate.name ||
          (candidate.short_name && name == candidate.short_name)) {
        option = &candidate;
      }
    }
    // A short option's value may follow it at once: -j8, -oout.cast.
    if (option == nullptr && item[1] != '-' && item.size() > 2) {
      for (const KnownOption& candidate : known) {
        if (candidate.takes_value && candidate.short_name &&
            item.compare(0, 2, candidate.short_name) == 0 &&
            std::strlen(candidate.short_name) == 2) {
          option = &candidate;
          name = item.substr(0, 2);
          value = item.substr(2);
          inline_value = true;
        }
      }
    }
    if (option == nullptr) {
      *error = "unknown option '" + name + "'";
      return false;
    }
    if (option->takes_value && !inline_value) {
      if (i + 1 == argc) {
        *error = "option '" + name + "' needs a value";
        return false;
      }
      value = argv[++i];
    } else if (!option->takes_value && inline_value) {
      *error = "option '" + name + "' takes no value";
      return false;
    }
    arguments->options[option->name].push_back(value);
  }
  return true;
}

bool StartCommand(int argc, char** argv, const char* command,
                  const char* help, const std::vector<KnownOption>& known,
                  Arguments* arguments, int* status) {
  std::string error;
  if (!ParseArguments(argc, argv, known, arguments, &error)) {
    *status = UsageError(command, error);
    return false;
  }
  if (arguments->help) {
    std::fputs(help, Out());
    *status = 0;
    return false;
  }
  return true;
}

bool StartFileCommand(int argc, char** argv, const char* command,
                      const char* help,
                      const std::vector<KnownOption>& known,
                      Arguments* arguments, int* status) {
  if (!StartCommand(argc, argv, command, help, known, arguments, status)) {
    return false;
  }
  if (arguments->operands.size() != 1) {
    *status = UsageError(command, arguments->operands.empty()
                                      ? "a recording FILE is needed"
                                      : "only one FILE, please");
    return false;
  }
  return true;
}

int UsageError(const char* command, const std::string& what) {
  NoteWrongUsage();
  std::fprintf(Err(), "trc %s: %s (see 'trc %s --help')\n", command,
               what.c_str(), command);
  return 2;
}

int Fail(const char* command, const std::string& what, int status) {
  std::fprintf(Err(), "trc %s: %s\n", command, what.c_str());
  return status;
}

bool ParseNumber(const std::string& text, bool fractional, double minimum,
                 bool minimum_allowed, double maximum, double* value) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  double number = 0;
  errno = 0;
  if (fractional) {
    number = std::strtod(begin, &end);
  } else {
    if (std::strspn(begin, "0123456789") != text.size()) return false;
    number = static_cast<double>(std::strtoll(begin, &end, 10));
  }
  // Out of range (ERANGE), infinite or not a number are refused.
  if (end != begin + text.size() || errno == ERANGE || number != number) {
    return false;
  }
  if (number < minimum || (number == minimum && !minimum_allowed) ||
      number > maximum) {
    return false;
  }
  *value = number;
  return true;
}

}  // namespace trc
