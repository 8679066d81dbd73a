// Shared frame of the fuzz targets: each run hands the input to a tool's own
// entry point (compiled in as <tool>_main) through a temporary file, with
// fatal messages unwinding back here instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Entry = int (*)(int argc, char* argv[]);

// Thrown by the library's error hook; a fatal message is a normal outcome.
struct Stop {
    std::string message;
};

// Called once: standard output to /dev/null, a private folder for files.
void setup();

// The private folder of this process.
const std::string& workdir();

// Writes bytes to a file in the working folder and returns its path.
std::string put_file(const std::string& name, const std::uint8_t* data, std::size_t size);

// Runs entry with argv = {tool, args...}. Streams the run opened and left
// open are closed, library state is reset, and the files named in remove
// (outputs of the run, in the working folder) are deleted. Returns the exit
// status, or -1 when a fatal message unwound the run.
int run(const char* tool, Entry entry, const std::vector<std::string>& args,
        const std::vector<std::string>& remove = {});

// Removes every file of the working folder.
void clean_workdir();

}  // namespace fuzz
