#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts a program with the given arguments and does not wait for it: no shell, no splitting,
// every byte of the program path and of each argument passed as it is. The child runs on its own
// (it is never watched and never becomes a zombie of ours) in the application's working folder
// and environment. Fails with an ELirvelError naming the program and the system's reason when it
// cannot be started (no such file, not executable, no process left).
void StartDetached(const std::string& program, const std::vector<std::string>& arguments);

// How the application starts the reader and its own new instance: StartDetached, unless a test
// has put a starter of its own in its place (an empty one restores StartDetached).
using TProgramStarter =
    std::function<void(const std::string& program, const std::vector<std::string>& arguments)>;
void SetProgramStarter(TProgramStarter starter);
void StartProgram(const std::string& program, const std::vector<std::string>& arguments);
