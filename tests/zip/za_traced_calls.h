#pragma once
// A child program run under strace: the calls it made, and a kill at one of them.
#include <string>
#include <vector>

namespace ziptest {

// The system calls that change files: a kill may land before any of them.
extern const std::vector<std::string> kFileChangingCalls;

// command run under strace, the given calls logged to log with the files
// their descriptors name; with n above 0, the nth call of killCall kills the
// process (SIGKILL) before it runs.
std::string underStrace(const std::string& command, const std::string& log, const std::vector<std::string>& calls,
                        const std::string& killCall = {}, int n = 0);

// One logged call: its name, its ordinal among the calls of that name, its line.
struct TracedCall {
  std::string name;
  int n = 0;
  std::string line;
};
std::vector<TracedCall> tracedCalls(const std::string& log);

}  // namespace ziptest
