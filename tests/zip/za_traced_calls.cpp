/*
 * Builds a shell command that runs a program under strace, logging only the chosen system calls of
 * it and its children with the file each descriptor names. With n above 0, the nth call of
 * killCall kills the process with SIGKILL. tracedCalls reads such a log back in order and numbers
 * each call among the calls of its own name, so a caller can pick a kill point by name and ordinal
 * and rerun with it.
 */
#include "zip/za_traced_calls.h"

#include <map>
#include <sstream>

#include "zip/zip_builder.h"

namespace ziptest {

const std::vector<std::string> kFileChangingCalls = {"write",     "ftruncate", "rename", "renameat",
                                                     "renameat2", "unlink",    "unlinkat"};

std::string underStrace(const std::string& command, const std::string& log, const std::vector<std::string>& calls,
                        const std::string& killCall, int n) {
  std::string list;
  // The names are joined with commas for strace's trace filter: {"write", "unlink"} becomes
  // "write,unlink".
  for (const std::string& c : calls) list += (list.empty() ? "" : ",") + c;
  // The leak checker of a sanitized build does not run under a tracer.
  std::string traced = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o " + shellQuote(log) + " -e trace=" + list;
  // With when=n, only the nth call of killCall is hit, so n = 3 lets the first two calls of that
  // name through.
  if (n > 0) traced += " -e inject=" + killCall + ":signal=KILL:when=" + std::to_string(n);
  return traced + " " + command;
}

std::vector<TracedCall> tracedCalls(const std::string& log) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> counts;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('(');
    if (open == std::string::npos) continue;
    const size_t start = line.find_last_of(' ', open);
    // The name is the word between the last space before '(' and the '(' itself, so the pid that
    // -f puts at the start of a line is dropped. With no space, start is npos and the unsigned
    // sums give the whole text before '('.
    std::string name = line.substr(start == std::string::npos ? 0 : start + 1, open - start - 1);
    // Ordinals start at 1 for each name: the third write in the log gets n = 3, the value
    // underStrace takes to kill there.
    const int n = ++counts[name];
    calls.push_back({std::move(name), n, std::move(line)});
  }
  return calls;
}

}  // namespace ziptest
