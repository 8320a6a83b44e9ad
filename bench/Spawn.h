#pragma once
// Starts argv[0] (searched on PATH) with argv as its arguments, without
// waiting for it; the child's pid.
#include <unistd.h>

#include <string>
#include <vector>

inline pid_t Spawn(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}
