/*
 * Passes the arguments, without the program name, to Program::Main and turns a standard exception
 * that escapes it into a line on standard error and exit code 1.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/program.hpp"
#include "platform/logging/logger.hpp"

int main(int argc, char** argv) {
  try {
    return VeltraneApi::Program::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Unhandled exception. %s\n",
                 Platform::Logging::DescribeExceptionChain(error).c_str());
    return 1;
  }
}
