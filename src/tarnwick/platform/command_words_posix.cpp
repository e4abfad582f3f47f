/*
 * Copies the words after the program name, so argc must be at least 1.
 */
#include "tarnwick/platform/command_words.h"

namespace tarnwick {

std::vector<std::string> command_words(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tarnwick
